#include "game/state.h"

#include "audio/sound.h"
#include "game/collision.h"
#include "platform/clock.h"
#include "ui/menu.h"
#include "world/ball.h"
#include "world/bonus.h"
#include "world/obstacle.h"
#include "world/ramp.h"
#include "world/road.h"

#include <box2d/b2_world.h>

GameMode gameMode = Playing;
std::int32_t score = 0;
std::int32_t obstaclesCleared = 0;
std::int32_t timeLeft = 0;
std::int32_t boostTimer = 0;
float timeAccumulator = 0.0f;
std::int32_t lastClock = 0;

b2World* world = nullptr;
CollisionDetector* collisionDetector = nullptr;
Ball* ball = nullptr;
Road* road = nullptr;
Ramp* ramp = nullptr;
Obstacle* obstacle = nullptr;
Bonus* bonus = nullptr;

namespace {
const b2Vec2 gravity(0.0f, -60.0f);
constexpr std::int32_t runTime = 1200;  // 10 s
constexpr float ballStartX = 20.0f;
constexpr float ballStartY = 20.0f;     // in the air: the ball drops onto the road
constexpr float ballRadius = 2.0f;
const b2Vec2 roadStart(-200.0f, 0.0f);

bool paused = false;
}

void createWorld()
{
    world = new b2World(gravity);
    world->SetAllowSleeping(true);
    collisionDetector = new CollisionDetector;
    world->SetContactListener(collisionDetector);
}

void newRun()
{
    destroyThing(ball);
    destroyThing(road);
    if (ramp) {
        destroyThing(ramp);
        rampMode = true;
    }
    destroyThing(obstacle);
    // The bonus switches its light off as it goes.
    destroyThing(bonus);
    obstaclesCleared = 0;
    score = 0;
    timeLeft = runTime;
    boostTimer = 0;
    ball = new Ball(world, ballStartX, ballStartY, ballRadius);
    road = new Road(world, roadStart);
    timeAccumulator = 0.0f;
    paused = false;
    quietenMusic(false);
    // Last, so that neither the rebuilding nor the time spent in a menu is simulated.
    lastClock = elapsedMillis();
}

void startRun()
{
    newRun();
    gameMode = Playing;
}

void enterTitleMenu()
{
    gameMode = TitleMenu;
    menuSelection = 0;
}

bool isPlaying()
{
    return gameMode == Playing;
}

bool isInMenus()
{
    return gameMode != Playing;
}

bool isPaused()
{
    return paused && gameMode == Playing;
}

void pauseRun()
{
    if (gameMode != Playing || paused)
        return;
    paused = true;
    quietenMusic(true);
}

void togglePause()
{
    if (gameMode != Playing)
        return;
    if (!paused) {
        pauseRun();
        return;
    }
    paused = false;
    quietenMusic(false);
    // The time spent paused is never simulated: the next call measures from here.
    lastClock = elapsedMillis();
}
