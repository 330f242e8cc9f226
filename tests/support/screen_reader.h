#pragma once
// Reads the running game off the screen, straight from the X server: the menus' pure red
// inside boxes of the overlay's eye coordinates (z = -20, letters 1 unit tall), and the
// colours of any part of the window.
#include "game_process.h"

#include <cstdint>
#include <vector>

struct EyeBox {
    float x0, y0, x1, y1;
};

// Only the title and game-over menus have text left of x = 2; only the table above y = 2
// and right of x = 6.
constexpr EyeBox headlineStart{0.1f, 0.1f, 1.8f, 0.9f};
// On the first item; each item below stands 2 lower.
constexpr EyeBox playMarker{0.1f, -1.9f, 0.9f, -1.1f};
constexpr EyeBox tableTitle{2.1f, 4.1f, 6.0f, 4.9f};
constexpr EyeBox lastRowScore{6.1f, -5.9f, 7.2f, -5.1f};

// A rectangle of the window, in its pixels from the top left.
struct WindowArea {
    int x, y, width, height;
};

class ScreenReader {
public:
    ScreenReader();
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Pure red pixels inside the box, in a full-screen window of that geometry.
    int redIn(const WindowGeometry& window, const EyeBox& box);
    // The title or game-over menu, with the marker on the given item (0 is the first).
    bool menuShown(const WindowGeometry& window, int selected = 0);
    // The high-score table.
    bool tableShown(const WindowGeometry& window);
    // A paused run: its caption where the menus' headline stands, with no menu beside it.
    bool pausedShown(const WindowGeometry& window);
    // Every step-th pixel of every step-th row of the area, as 0xRRGGBB, row by row; only
    // what lies on the screen. Empty if nothing could be read.
    std::vector<std::uint32_t> colours(const WindowGeometry& window, const WindowArea& area, int step);

private:
    struct Connection;
    Connection* x;
};
