#include "held_ball.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Thrown at 40 from the ball's centre, a wedge 3 high lands on the rolling ball and wedges
// it against the road; nearer, it lands behind the ball, farther, in front of it.
constexpr int distanceStepsDown = 18;  // 180 to 0, in steps of 10
constexpr int distanceStepsUp = 4;
constexpr int heightStepsDown = 20;    // 20.5 to 1.5, in steps of 1
constexpr int heightStepsUp = 4;       // in steps of 0.5
// In the game's ticks, 60 to its second: the ramp needs a fifth of a second to land, the
// ball up to a second to come to rest under it and to stop rocking; only a look after that
// says whether it is held. Between looks, a tenth of a second.
constexpr int settleTicks = 144;
constexpr int lookEveryTicks = 6;
// The run lasts about ten seconds of the game's clock; one that has not ended in a minute of
// its ticks never will.
constexpr int runTicksLimit = 3600;

std::string repeated(const std::string& name, int times)
{
    std::string keys;
    for (int i = 0; i < times; ++i)
        keys += (keys.empty() ? "" : " ") + name;
    return keys;
}

// Every eighth pixel of the lower half of the window, where only road, supports and
// ground are drawn; the sky's sign changes its text while the ball stands.
std::vector<std::uint32_t> roadColours(ScreenReader& screen, const WindowGeometry& w)
{
    return screen.colours(w, {0, w.height / 2, w.width, w.height - w.height / 2}, 8);
}

bool differ(std::uint32_t a, std::uint32_t b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 24)
            return true;
    return false;
}

}

namespace {
double motionBetween(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after)
{
    if (before.empty() || before.size() != after.size())
        return 1.0;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        changed += differ(before[i], after[i]);
    return static_cast<double>(changed) / static_cast<double>(before.size());
}
}

double roadMotionOverTicks(GameProcess& game, ScreenReader& screen, int ticks)
{
    const WindowGeometry w = game.windowGeometry();
    std::vector<std::uint32_t> before = roadColours(screen, w);
    game.waitForTicks(ticks);
    return motionBetween(before, roadColours(screen, w));
}

HeldBall holdTheBall(GameProcess& game, const std::function<bool()>& over, std::chrono::milliseconds patience,
    const SendKeys& send)
{
    auto keys = [&](const std::string& names) {
        if (send)
            send(names);
        else
            game.key(names);
    };
    HeldBall result;
    ScreenReader screen;
    const auto start = Clock::now();
    const auto until = start + patience;
    // A run already over takes no aim: the keys would spell on the table.
    if (over()) {
        result.ended = true;
        return result;
    }
    keys(repeated("Left", distanceStepsDown) + " " + repeated("Right", distanceStepsUp) + " "
        + repeated("Down", heightStepsDown) + " " + repeated("Up", heightStepsUp));
    keys("space");
    auto ticks = [&] { return game.steps().count(GameStep::Tick); };
    int thrown = ticks();
    const int first = thrown;
    result.throws = 1;
    while (Clock::now() < until && ticks() - first < runTicksLimit) {
        if (over()) {
            result.ended = true;
            break;
        }
        if (!game.running()) {
            result.awaited = "the game to keep running (it exited)";
            break;
        }
        // A machine that held the game back for two seconds of its clock brings the run
        // back paused, as it should; a player goes on with p.
        if (screen.pausedShown(game.windowGeometry())) {
            game.pressRead("p");
            ++result.resumed;
            continue;
        }
        if (ticks() - thrown >= settleTicks && roadMotionOverTicks(game, screen) > rollingMotion && !over()) {
            // Rolled free: take the ramp back and throw it again, from where the ball is now.
            keys("space space");
            thrown = ticks();
            ++result.throws;
        } else {
            game.waitForTicks(lookEveryTicks, 1000);
        }
    }
    if (!result.ended && result.awaited.empty())
        result.awaited = "the run to end with the ball held under the ramp (" + std::to_string(result.throws)
            + " throws and " + std::to_string(result.resumed) + " times on from Paused in "
            + std::to_string(ticks() - first) + " ticks, "
            + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count())
            + " ms)";
    result.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return result;
}

std::optional<std::size_t> confirmTheTable(GameProcess& game, ScreenReader& screen)
{
    const std::optional<std::size_t> read = game.pressRead("Return");
    if (!read) {
        ADD_FAILURE() << "Enter on the table read by the game";
        return std::nullopt;
    }
    std::optional<std::size_t> drawn;
    const bool due = game.waitForSteps([&](const GameSteps& steps) {
        const std::optional<std::size_t> tick = steps.tickAfter(*read, menuWithinTicks);
        return tick && (drawn = steps.next(GameStep::Frame, *tick));
    });
    kill(game.id(), SIGSTOP);
    const GameSteps steps = game.steps();
    // Held still, the game sends nothing more: what the X server shows once it has drawn
    // what the game sent is the picture of that moment.
    const bool menu = due && waitFor([&] { return screen.menuShown(game.windowGeometry()); }, std::chrono::seconds(5));
    kill(game.id(), SIGCONT);
    if (!due) {
        ADD_FAILURE() << "a frame after the " << menuWithinTicks << "th tick from Enter on the table:\n"
                      << steps.around(*read, 6, 12);
        return std::nullopt;
    }
    EXPECT_TRUE(menu) << "the game-over menu on the screen " << steps.count(GameStep::Tick, *read)
                      << " ticks after Enter on the table was read:\n" << steps.around(*read, 2, 12);
    expectDrawnEveryTick(steps, *read, steps.size(), "from Enter on the table to the game-over menu", menuWithinTicks,
        longestMenuStepWait);
    return read;
}
