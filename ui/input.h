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

// The arrows, as the toolkit's special-key callback reports them (GLUT_KEY_LEFT ...).
constexpr int leftArrowKey = 100;
constexpr int upArrowKey = 101;
constexpr int rightArrowKey = 102;
constexpr int downArrowKey = 103;

// Every key the game answers, under the name a player knows it by; the help page names
// each of them.
struct AnsweredKey {
    int code;
    bool special;  // from the special-key callback
    const char* name;
};
constexpr AnsweredKey answeredKeys[] = {
    {escapeKey, false, "Esc"},
    {detailKey, false, "t"},
    {enterKey, false, "Enter"},
    {lineFeedKey, false, "Enter"},  // Enter as some keyboards send it
    {spaceKey, false, "Space"},
    {leftArrowKey, true, "Left"},
    {upArrowKey, true, "Up"},
    {rightArrowKey, true, "Right"},
    {downArrowKey, true, "Down"},
};
