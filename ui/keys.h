#pragma once

// The keys the game answers, as the toolkit's two key callbacks report them.

// Character keys.
constexpr unsigned char escapeKey = 27;
constexpr unsigned char detailKey = 't';
constexpr unsigned char enterKey = 13;
constexpr unsigned char lineFeedKey = 10;
constexpr unsigned char spaceKey = 32;
constexpr unsigned char pauseKey = 'p';
constexpr unsigned char musicKey = 'm';
constexpr unsigned char effectsKey = 's';

// Special keys (GLUT_KEY_LEFT ..., GLUT_KEY_F11).
constexpr int leftArrowKey = 100;
constexpr int upArrowKey = 101;
constexpr int rightArrowKey = 102;
constexpr int downArrowKey = 103;
constexpr int fullScreenKey = 11;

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
    {pauseKey, false, "p"},
    {musicKey, false, "m"},
    {effectsKey, false, "s"},
    {leftArrowKey, true, "Left"},
    {upArrowKey, true, "Up"},
    {rightArrowKey, true, "Right"},
    {downArrowKey, true, "Down"},
    {fullScreenKey, true, "F11"},
};
