#pragma once
#include <cstdint>

// Selected menu item: 0 "Play", 1 "Help", 2 "Quit".
extern std::int32_t menuSelection;

// The menus and the high-score table, drawn in eye coordinates before the camera is set.
void drawMenuOverlay();
