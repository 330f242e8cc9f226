#pragma once

extern int windowId;

// Starts the game and runs it until the process ends.
int startGame(int argc, char** argv);

// The fixed OpenGL state and both lights; needs a current window.
void setUpGlState();

// Arms the first tick, as start-up does; every tick arms the next.
void startTicks();
void onTimer(int value);
void onIdle();
