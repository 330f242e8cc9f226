#pragma once
#include <cstdint>

class b2World;
class CollisionDetector;
class Ball;
class Road;
class Ramp;
class Obstacle;
class Bonus;

enum GameMode : std::int32_t {
    Playing = 0,       // a run under the player's control
    TitleMenu = 1,     // the menu over a run that rolls on by itself
    GameOverMenu = 2,  // the menu after a run, headline alternating with the score
    HighScores = 3,    // the table, with initials entry when the run qualified
};

extern GameMode gameMode;
extern std::int32_t score;
extern std::int32_t obstaclesCleared;
// Countdown in ticks; 120 ticks are a second at the normal pace.
extern std::int32_t timeLeft;
// Ticks of boost left; goes on below zero, counting the ticks since the boost ended.
extern std::int32_t boostTimer;
// Real time not yet simulated, in seconds.
extern float timeAccumulator;
// The clock reading at the previous simulation call, in milliseconds.
extern std::int32_t lastClock;

extern b2World* world;
extern CollisionDetector* collisionDetector;
extern Ball* ball;
extern Road* road;
extern Ramp* ramp;
extern Obstacle* obstacle;
extern Bonus* bonus;

void createWorld();
// Throws away every world object and builds a fresh run.
void newRun();
void startRun();
void enterTitleMenu();
bool isPlaying();
bool isInMenus();

// A paused run: the world is not stepped and its clocks stand still. Only a run in
// Playing pauses; a new run starts unpaused.
bool isPaused();
// Pauses a run in Playing; does nothing elsewhere or when it is paused already.
void pauseRun();
// The pause key: in Playing pauses or resumes the run; elsewhere nothing.
void togglePause();
