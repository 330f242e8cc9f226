#pragma once

// The toolkit's key callbacks: character keys and special keys (the arrows).
void handleKey(unsigned char key, int x, int y);
void handleSpecialKey(int key, int x, int y);
// Ends the process at once with status 0; nothing is saved.
[[noreturn]] void quitGame();
