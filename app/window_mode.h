#pragma once

// The game starts full screen; F11 takes it to a window and back, in any mode.
void toggleFullScreen();
bool isFullScreen();
// At every pass of the main loop, with the game's window current: takes the window a step
// towards the mode chosen, and gives it its size and place once it has left full screen.
void settleWindow();
