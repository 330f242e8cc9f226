#pragma once
// Ends a run as soon as a test wants, the way a player can: the ramp thrown onto the ball
// holds it where it is, and the countdown runs out about ten seconds after Play.
#include "game_process.h"
#include "screen_reader.h"

#include <chrono>
#include <functional>
#include <string>

struct HeldBall {
    bool ended = false;  // `over` said so before the patience ran out
    int throws = 0;      // ramps thrown, one more each time the ball rolled free
    std::chrono::milliseconds took{0};
    std::string awaited;  // what did not happen, when ended is false
};

// In play, from any aim: sets the ramp 40 ahead and 3 high (Left and Down until they stop,
// then Right and Up), throws it with space, and throws it again whenever the screen shows
// the ball rolling on, until `over` is true.
// The keys go through `send` when given (xdotool names, several split by blanks; it returns
// once the game has them), else as key events.
using SendKeys = std::function<void(const std::string& names)>;
HeldBall holdTheBall(GameProcess& game, const std::function<bool()>& over,
    std::chrono::milliseconds patience = std::chrono::seconds(60), const SendKeys& send = {});

// How much of the road's part of the window changes over a quarter of a second, 0 to 1:
// near 0 while the ball stands, far more while the camera follows it along the road.
double roadMotion(GameProcess& game, ScreenReader& screen);
// The same over the game's own ticks instead (15 are a quarter of a second): a busy machine
// that holds the game back cannot make a rolling run look still.
double roadMotionOverTicks(GameProcess& game, ScreenReader& screen, int ticks = 15);
// A run rolls the road along by far more than this in a quarter of a second (at full speed
// by a third of the screen); a ball held under the ramp only rocks.
constexpr double rollingMotion = 0.05;
