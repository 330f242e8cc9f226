#pragma once

// The game starts full screen; F11 takes it to a window and back, in any mode. Under a window
// manager, the manager's own full screen (its key, its menu) counts as the player's choice.

// Before the window is made: the size it has out of full screen.
void sizeWindowToOpen();
// Right after: full screen, at once or through the window manager.
void startFullScreen();
void toggleFullScreen();
bool isFullScreen();
// At every pass of the main loop, with the game's window current: takes the window a step
// towards the mode chosen, and gives it its size and place once it has left full screen.
void settleWindow();
