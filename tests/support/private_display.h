#pragma once
// An X server of the test's own on a free display, made this process's DISPLAY for as long
// as it runs: the game started from here, the X tools and a ScreenReader made after it all
// meet that server and nothing else. Tests with one each may run beside each other.
#include <optional>
#include <string>
#include <sys/types.h>

class PrivateDisplay {
public:
    PrivateDisplay(int width, int height);
    // Stops the server and gives DISPLAY back its old value.
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N", or empty if the server did not start.
    const std::string& name() const { return display; }

private:
    std::string display;
    std::optional<std::string> saved;  // DISPLAY before
    pid_t pid = -1;
};
