#include "ui/pad_input.h"

#include "game/state.h"
#include "platform/clock.h"
#include "platform/gamepad.h"
#include "ui/input.h"

#include <cstdlib>

namespace {

enum Arrow : int { up, down, left, right, arrowCount };
constexpr int arrowKeys[arrowCount] = {upArrowKey, downArrowKey, leftArrowKey, rightArrowKey};
constexpr PadButton dpadButtons[arrowCount] = {padUp, padDown, padLeft, padRight};

bool lastHeld[padButtonCount] = {};
bool stickHeld[arrowCount] = {};
bool arrowHeld[arrowCount] = {};
// As with X's key repeat, only the arrow pressed last repeats.
int repeating = -1;
std::int32_t nextRepeatAt = 0;

// How far the stick stands out towards an arrow, and how far across it.
int along(const PadState& state, int arrow)
{
    switch (arrow) {
    case up: return -state.stickY;
    case down: return state.stickY;
    case left: return -state.stickX;
    default: return state.stickX;
    }
}

int across(const PadState& state, int arrow)
{
    return std::abs(arrow == up || arrow == down ? state.stickX : state.stickY);
}

// One press per push: a push counts once it is well out and mostly along the arrow, and
// ends only back inside the dead zone, so a stick wavering at the edge presses nothing more.
void readStick(const PadState& state)
{
    for (int arrow = 0; arrow < arrowCount; ++arrow) {
        const int out = along(state, arrow);
        if (stickHeld[arrow])
            stickHeld[arrow] = out > stickDeadZone;
        else
            stickHeld[arrow] = out >= stickPushed && out >= across(state, arrow);
    }
}

void pressArrow(int arrow)
{
    handleSpecialKey(arrowKeys[arrow], 0, 0);
}

// Unheeded, an arrow held or pushed is taken as held from before: it presses nothing until let go.
void applyArrows(const PadState& state, std::int32_t now, bool heeded)
{
    readStick(state);
    if (!heeded)
        repeating = -1;
    for (int arrow = 0; arrow < arrowCount; ++arrow) {
        const bool held = state.held[dpadButtons[arrow]] || stickHeld[arrow];
        if (held && !arrowHeld[arrow] && heeded) {
            pressArrow(arrow);
            repeating = arrow;
            nextRepeatAt = now + padRepeatDelayMillis;
        }
        arrowHeld[arrow] = held;
    }
    if (repeating < 0)
        return;
    if (!arrowHeld[repeating]) {
        repeating = -1;
    } else if (now >= nextRepeatAt) {
        pressArrow(repeating);
        // The pace holds across ticks; after a stall it goes on from now, without a burst.
        nextRepeatAt += padRepeatIntervalMillis;
        if (nextRepeatAt <= now)
            nextRepeatAt = now + padRepeatIntervalMillis;
    }
}

// The key a button stands for in the mode of the moment; 0 for none.
unsigned char keyFor(int button)
{
    const bool inRun = gameMode == Playing;
    switch (button) {
    case padA: return inRun ? spaceKey : enterKey;
    case padB: return inRun ? enterKey : 0;
    case padY: return detailKey;
    case padStart: return inRun ? pauseKey : enterKey;
    default: return 0;
    }
}

// In the table A moves on to the next initial, as Right does, so that A still tapped for
// ramps as a run ends never saves it: Start does.
void press(int button)
{
    if (button == padA && gameMode == HighScores) {
        handleSpecialKey(rightArrowKey, 0, 0);
        return;
    }
    if (const unsigned char key = keyFor(button))
        handleKey(key, 0, 0);
}

// The mode the last poll left.
GameMode polledMode = Playing;

// On the game-over menu a press counts only if it began after the menu appeared. A press
// first seen at the poll that finds the menu new (it came between polls, at a key) or in the
// rest of the poll that brought it may have begun before; it waits to be let go.
bool menuJustAppeared(GameMode before)
{
    return gameMode == GameOverMenu && before != GameOverMenu;
}

}

void startPadInput()
{
    startGamepads();
}

void pollPadInput()
{
    applyPadState(pollGamepads(), elapsedMillis());
}

void applyPadState(const PadState& state, std::int32_t nowMillis)
{
    bool heeded = !menuJustAppeared(polledMode);
    // Presses one by one, each in the mode the one before left.
    for (int button = 0; button < padButtonCount; ++button) {
        const bool pressed = state.held[button] && !lastHeld[button];
        lastHeld[button] = state.held[button];
        if (!pressed || !heeded)
            continue;
        const GameMode before = gameMode;
        press(button);
        heeded = !menuJustAppeared(before);
    }
    applyArrows(state, nowMillis, heeded);
    polledMode = gameMode;
    if (state.unplugged)
        pauseRun();
}
