#pragma once

#include <optional>

// A desktop's window manager keeps full screen for the windows it manages (_NET_WM_STATE),
// and may change it itself: from its own key or menu, or for another client (wmctrl). Under
// one the game asks it, rather than moving and sizing the window itself. All of these take
// the current window, with its context current.

// Whether a window manager that keeps full screen runs on the game's screen. Asked of the
// X server once, the first time.
bool managerKeepsFullScreen();
// Asks the window manager to put the window in full screen or take it out: said outright,
// never as a toggle, which would undo a change the manager made meanwhile.
void askManagerForFullScreen(bool full);
// Whether the window manager has the window in full screen now: a round trip, for when
// the watcher saw its state change (windowStateChanged).
bool managerShowsFullScreen();
// Where the window's frame adds to it on each side, as the window manager says
// (_NET_FRAME_EXTENTS); none when it says nothing.
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};
std::optional<FrameExtents> frameExtents();
