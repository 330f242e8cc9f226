#pragma once

#include <cstdint>

// Ticks run since the program started; only measurements read it.
extern std::int64_t ticksRun;

// Turns the real time since the last call into fixed ticks and runs them. Frozen in
// GameOverMenu and HighScores; ends the run once the countdown is spent. A gap of more
// than two seconds is a stall: it is not played, and a run in Playing pauses.
void advanceSimulation();

// One road extension, with its chance of a bonus at the new end.
void growRoad();
// Credits the obstacle left behind, if any, and drops the next one ahead of the ball.
void nextObstacle();

// The side of the obstacle placed after n have been cleared.
float obstacleSize(int n);
