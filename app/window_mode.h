#pragma once

// The game starts full screen; F11 takes it to a window and back, in any mode.
void toggleFullScreen();
bool isFullScreen();
// Once a tick, with the game's window current: gives the window its size and place once
// it has left full screen.
void settleWindow();
