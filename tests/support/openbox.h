#pragma once
// A real window manager, openbox, on the test's X server (DISPLAY): it frames, places and
// focuses windows, keeps their full screen (_NET_WM_STATE) and has a key of its own that
// toggles it, and Alt+Tab. Its settings, cache and the rest live in a folder of its own, so that it
// reads and writes nothing of the user's.
#include <string>
#include <sys/types.h>

class Openbox {
public:
    // The key openbox takes for itself and answers with its own full-screen toggle, for the
    // window that has the focus (xdotool's name).
    static constexpr const char* toggleKey = "super+F11";
    // Its window switcher, as desktops have it: the next window gets the focus when Alt comes
    // up.
    static constexpr const char* switchKey = "alt+Tab";

    Openbox();
    ~Openbox();
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;

    // Empty once openbox manages the screen (it named its check window on the root); else
    // why not, with what it printed.
    std::string failure() const;

private:
    std::string dir;
    std::string problem;
    pid_t pid = -1;
};

// What another program asks of the window manager for a window (wmctrl -b toggle,fullscreen):
// its full screen turned, for the window of that id (as xwininfo prints it). False if the X
// server could not be reached.
bool askManagerToToggleFullScreen(const std::string& windowId);

// The window's frame as the window manager gives it (_NET_FRAME_EXTENTS): left, right, top,
// bottom; all 0 when it gives none.
struct Frame {
    int left = 0, right = 0, top = 0, bottom = 0;
};
Frame frameOf(const std::string& windowId);

// The window's title as the desktop reads it, _NET_WM_NAME (UTF-8) and WM_NAME; "none" for
// a property the window does not have.
struct Titles {
    std::string netName = "none", name = "none";
};
Titles titlesOf(const std::string& windowId);
