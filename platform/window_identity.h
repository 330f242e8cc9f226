#pragma once

// Tells the desktop what the current window is: its class ("loftline", "Loftline"),
// the process that owns it and the game's icon, so that a taskbar can name it and match
// it to its launcher although the title stays empty. Call right after the window is
// made, while its context is current; without an X display it does nothing.
void identifyWindow();

// The window's title: "Loftline" in a window, for the title bar, the window list and the
// window switcher; empty in full screen, as the game has always been there. Both the old
// name (WM_NAME) and the UTF-8 one desktops read first (_NET_WM_NAME).
void nameWindow(bool named);
