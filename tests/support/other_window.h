#pragma once

#include <string>

// A window of another client on the test's X server, mapped for good once made: one the test
// can give the focus to, or (override-redirect) one that covers the game without taking it.
// Going away, it leaves what it covered for the game to draw again.
// What a window manager sends when the player clicks a window's close button, to the window
// of that id (as xwininfo prints it); false if the X server could not be reached.
bool askToClose(const std::string& windowId);

class OtherWindow {
public:
    OtherWindow(int x, int y, int width, int height, bool overrideRedirect = false);
    ~OtherWindow();
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;

    // Whether the window was made (0 for none).
    unsigned long id() const { return window; }
    std::string idText() const { return std::to_string(window); }
    void unmap();
    // A keyboard grab taken and given back, as a desktop's shortcut or volume key does.
    bool grabKeyboardBriefly();

private:
    void* display;  // Xlib's Display, kept out of the header
    unsigned long window = 0;
};
