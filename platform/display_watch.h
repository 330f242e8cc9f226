#pragma once

// The game's window can vanish without a close request: destroyed by another client
// (xdotool windowclose, a crashing window manager), its connection killed (xkill), or the
// whole X server gone. freeglut ignores the first and leaves the others to Xlib, which
// exits with status 1; the game ends each time with status 0 and nothing saved, as Escape
// ends it. A frame being shown as the window goes meets it as GLX's own bad-drawable error,
// which ends the game the same way.

// Starts watching the current window, through an X connection of its own.
void watchWindow();

// Ends the game if the window has been destroyed. Answers true when, since the last call,
// the keyboard went to another window (asked of the server once the focus has settled, so
// that a focus given to the window itself or to a child of it, or one that comes straight
// back, is no turning away) or the window went out of sight (unmapped, iconified, wholly
// covered): the player has turned away. Cheap enough for the idle callback.
bool checkWindow();

// Whether the window manager's state of the window (_NET_WM_STATE: full screen among it)
// changed since the last call, as checkWindow heard.
bool windowStateChanged();
