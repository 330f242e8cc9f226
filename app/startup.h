#pragma once

extern int windowId;

// Starts the game and runs it until the process ends.
int startGame(int argc, char** argv);

void onTimer(int value);
void onIdle();
