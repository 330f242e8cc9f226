#pragma once

// The character keys the game answers.
constexpr unsigned char escapeKey = 27;
constexpr unsigned char detailKey = 't';
constexpr unsigned char enterKey = 13;
constexpr unsigned char lineFeedKey = 10;
constexpr unsigned char spaceKey = 32;

// The toolkit's key callbacks: character keys and special keys (the arrows).
void handleKey(unsigned char key, int x, int y);
void handleSpecialKey(int key, int x, int y);
// Ends the process at once with status 0; nothing is saved.
[[noreturn]] void quitGame();
