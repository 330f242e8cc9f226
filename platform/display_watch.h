#pragma once

// The game's window can vanish without a close request: destroyed by another client
// (xdotool windowclose, a crashing window manager), or with the whole X server gone.
// freeglut ignores the first and lets Xlib end the process with status 1 on the second;
// either way the game now ends as Escape ends it, with status 0 and nothing saved.

// Starts watching the current window, through an X connection of its own.
void watchWindow();

// Ends the game if the window has been destroyed; cheap enough for the idle callback.
void checkWindow();
