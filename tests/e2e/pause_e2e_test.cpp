// The real game paused and resumed: by the p key, and by itself when the player turns away
// from its window (the window unmapped or covered; the focus given away is in
// window_e2e_test.cpp) or the game was stopped for seconds. A paused run stands still on the
// screen under its caption, outlasts its own countdown, and goes on only at p.
#include "e2e_steps.h"
#include "game_process.h"
#include "held_ball.h"
#include "other_window.h"
#include "run_fixture.h"
#include "screen_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using Pause = ARun;

// For the test that plays its run to the end: the game's clocks run fast (useFastClock).
class PauseOnAFastClock : public ARun {
protected:
    PauseOnAFastClock() { fastClock = true; }
};

// Longer than the nine seconds of game time left on the countdown: a clock that ran would
// end the run.
constexpr int outlastsTheCountdown = 11 * ticksPerSecond;

TEST_F(PauseOnAFastClock, PStopsTheRunLongerThanItsCountdownAndPGoesOn)
{
    ASSERT_TRUE(game->pressRead("p"));
    expectStandingStill(outlastsTheCountdown, "p");
    // The in-game keys do nothing while paused: no ramp, no camera, no aim. Each key has its
    // paused picture drawn again; the last one's is looked at.
    const std::vector<std::uint32_t> before = picture();
    const std::size_t from = game->steps().size();
    game->press("space Return Left Up");
    std::optional<std::size_t> lastRead;
    ASSERT_TRUE(game->waitForSteps([&](const GameSteps& s) { return bool(lastRead = s.keyPressed("Up", from)); }))
        << "the keys read";
    ASSERT_TRUE(waitForFrameAfterTicks(*game, *lastRead)) << "the paused picture drawn again after the keys";
    EXPECT_EQ(picture(), before) << "space, Enter and the arrows while paused";
    // t works as always, the caption stays.
    ASSERT_TRUE(pressAndShow(*game, "t"));
    EXPECT_NE(picture(), before) << "t while paused";
    EXPECT_TRUE(paused());
    ASSERT_TRUE(pressAndShow(*game, "t"));

    const std::optional<std::size_t> resumed = game->pressRead("p");
    ASSERT_TRUE(resumed);
    expectGoingOn("the second p");
    // The keys play again: the run ends the way a player can end one, in the table, and every
    // tick of it till then has its frame.
    const HeldBall held = holdTheBall(*game, [&] { return screen.tableShown(window()); });
    ASSERT_TRUE(held.ended) << held.awaited << (paused() ? "; the run stands paused: a machine that held the game back "
                                                           "a second (two of the fast clock's) pauses it as a stopped one"
                                                         : "");
    const std::optional<std::size_t> drawn = firstFrameOfTheRunAgain(game->steps(), *resumed);
    ASSERT_TRUE(drawn);
    expectDrawnEveryTickSince(*game, *drawn, "from the second p into the table");
}

TEST_F(Pause, UnmappingOrCoveringTheWindowPausesTheRun)
{
    capture("xdotool windowunmap --sync " + game->windowName());
    ASSERT_TRUE(game->waitForTicks(20));
    capture("xdotool windowmap --sync " + game->windowName());
    expectStandingStill(90, "the window was unmapped and mapped again");
    ASSERT_TRUE(game->pressRead("p"));
    expectGoingOn("p");

    // Wholly covered by a window that takes no focus: the game's window is still the one
    // under the pointer, where the keys go.
    const WindowGeometry screenSize = screenGeometry();
    {
        OtherWindow cover(0, 0, screenSize.width, screenSize.height, true);
        ASSERT_NE(cover.id(), 0u);
        ASSERT_TRUE(game->waitForTicks(30));
        cover.unmap();
    }
    expectStandingStill(90, "the window was covered and uncovered");
    ASSERT_TRUE(game->pressRead("p"));
    expectGoingOn("p");
}

// Stopped for five seconds in a run (Ctrl+Z, a debugger) and continued: the run waits paused,
// none of the five seconds played (300 steps of the world), and goes on at p.
TEST_F(Pause, AFiveSecondStopInARunResumesPausedWithNoneOfItPlayed)
{
    ASSERT_GT(game->steps().count(GameStep::WorldStepped), 20) << "the shim notes the run's steps";
    ASSERT_EQ(kill(game->id(), SIGSTOP), 0);
    // The stop itself is what is tested: five seconds of the machine's clock.
    std::this_thread::sleep_for(5s);
    const std::size_t continued = game->steps().size();
    ASSERT_EQ(kill(game->id(), SIGCONT), 0);
    EXPECT_TRUE(waitFor([&] { return paused() && roadMotionOverTicks(*game, screen) < 0.01; }, 10s))
        << "the run paused after the stop";
    ASSERT_TRUE(game->waitForTicks(30));
    // Counted from the first tick after the stop: the one the stop came in may still have
    // had steps to take, as many as a busy machine had held it back before.
    const GameSteps steps = game->steps();
    const std::optional<std::size_t> first = steps.tickAfter(continued);
    ASSERT_TRUE(first);
    const int stepped = steps.count(GameStep::WorldStepped, *first);
    RecordProperty("world_steps_after_stop", stepped);
    EXPECT_LT(stepped, 10) << "steps of the world after the stop:\n" << steps.around(*first, 4, 12);

    ASSERT_TRUE(game->pressRead("p"));
    expectGoingOn("p");
}

}
