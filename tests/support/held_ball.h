#pragma once
// Ends a run as soon as a test wants, the way a player can: the ramp thrown onto the ball
// holds it where it is, and the countdown runs out about ten seconds after Play.
#include "game_process.h"
#include "screen_reader.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

struct HeldBall {
    bool ended = false;  // `over` said so within a minute of the game's ticks
    int throws = 0;      // ramps thrown, one more each time the ball rolled free
    int resumed = 0;     // times the run, held back by a busy machine, came back paused
    std::chrono::milliseconds took{0};
    std::string awaited;  // what did not happen, when ended is false
};

// In play, from any aim: sets the ramp 40 ahead and 3 high (Left and Down until they stop,
// then Right and Up), throws it with space, and throws it again whenever the screen shows
// the ball rolling on, until `over` is true, or a minute of the game's ticks has gone by
// (`patience` is a limit on the wall clock that only a game that stopped ticking reaches).
// A run that comes back paused goes on with p.
// The keys go through `send` when given (xdotool names, several split by blanks; it returns
// once the game has them), else as key events.
using SendKeys = std::function<void(const std::string& names)>;
HeldBall holdTheBall(GameProcess& game, const std::function<bool()>& over,
    std::chrono::milliseconds patience = std::chrono::seconds(300), const SendKeys& send = {});

// How much of the road's part of the window changes over the game's own ticks (15 are a
// quarter of a second), 0 to 1: near 0 while the ball stands, far more while the camera
// follows it along the road. A busy machine that holds the game back cannot make a rolling
// run look still.
double roadMotionOverTicks(GameProcess& game, ScreenReader& screen, int ticks = 15);
// A run rolls the road along by far more than this in a quarter of a second (at full speed
// by a third of the screen); a ball held under the ramp only rocks.
constexpr double rollingMotion = 0.05;

// The longest wait of the game's own these tests allow between two of its steps in the menus
// and the table: a stall a player sees, half a second, is beyond it; a frame held up by the X
// server of a machine loaded many times over (150 ms seen) is not.
constexpr std::chrono::milliseconds longestMenuStepWait{500};
// Within how many ticks of reading Enter on the table the game shows its game-over menu:
// the key is handled at once and the next frames draw the menu.
constexpr int menuWithinTicks = 3;
// Enter on the table, as a player confirms it, and the game's answer in its own steps: once
// the frame after the menuWithinTicks-th tick from the read is drawn, the game is held still
// (SIGSTOP) while the screen is looked at, so that the picture is of that moment (a few
// ticks later at most on a busy machine), and the game-over menu must be on it; every tick
// from the read to there is drawn with its frame and no wait of the game's own longer than
// longestMenuStepWait in between.
// The step the game read Enter at, or none (with a failure). After it the game goes on, and
// its next step notes the time it was held as a wait: count from a later read.
std::optional<std::size_t> confirmTheTable(GameProcess& game, ScreenReader& screen);
