#pragma once
#include <cstdint>
#include <string>

// Selected menu item: 0 "Play", 1 "Help", 2 "Quit".
extern std::int32_t menuSelection;
// The clock at the first overlay, in milliseconds: both blinks count from it.
extern std::int32_t overlayClockStart;
// Every overlay text; the new high-score row blinks to the highlight.
extern const float menuColour[3];
extern const float highlightColour[3];
// The address Help hands to the browser: the web address set when building, or else the
// file: address of the page that ships with the game; empty when there is neither.
std::string helpPageAddress();

// The menu layer of the two key callbacks, outside Playing: true when the key was used up.
bool handleMenuKey(unsigned char key, int x, int y);
bool handleMenuSpecialKey(int key, int x, int y);

// Ends the process at once with status 0; nothing is saved.
[[noreturn]] void quitGame();

// The menus and the high-score table, drawn in eye coordinates before the camera is set.
void drawMenuOverlay();
