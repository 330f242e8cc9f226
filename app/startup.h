#pragma once

extern int windowId;

// Starts the game and runs it until the process ends.
int startGame(int argc, char** argv);

// The fixed OpenGL state and both lights; needs a current window.
void setUpGlState();

void onTimer(int value);
void onIdle();
