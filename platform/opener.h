#pragma once

// Hands a web address to the desktop's opener (xdg-open) and returns at once; the opener
// runs on its own, detached from the game. Without an opener nothing happens.
void openAddress(const char* address);
