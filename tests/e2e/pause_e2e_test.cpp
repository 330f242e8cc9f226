// The real game paused and resumed: by the p key, and by itself when the player turns away
// from its window (another window given the focus, the window unmapped or covered). A paused
// run stands still on the screen under its caption, outlasts its own countdown, and goes on
// only at p.
#include "game_process.h"
#include "held_ball.h"
#include "other_window.h"
#include "screen_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>


namespace {

using namespace std::chrono_literals;


class Pause : public testing::Test {
protected:
    void SetUp() override
    {
        GameProcess::Options options;
        options.env = {{"SDL_AUDIODRIVER", "dummy"}};
        if (fastClock)
            useFastClock(options);
        game.emplace(options);
        ASSERT_TRUE(game->waitForWindow()) << game->startReport();
        ASSERT_TRUE(waitFor([&] { return screen.menuShown(window()); }, 30s)) << "the title menu";
        game->key("Return");
        ASSERT_TRUE(waitFor([&] { return !screen.menuShown(window()); }, 10s)) << "the run to start";
        // The ball drops onto the road and rolls: a second of game time, before it can meet
        // anything that stops it.
        std::this_thread::sleep_for(fastClock ? 1000ms / fastClockRate : 1000ms);
        ASSERT_GT(roadMotion(*game, screen), rollingMotion) << "the run rolls";
    }

    void TearDown() override
    {
        if (!game)
            return;
        game->key("Escape");
        EXPECT_EQ(game->waitForExit(10000), 0) << "Escape ends the game, paused or not";
        EXPECT_EQ(game->output(), "");
    }

    WindowGeometry window() { return game->windowGeometry(); }

    bool paused() { return screen.pausedShown(window()); }

    // Every fourth pixel of the window.
    std::vector<std::uint32_t> picture()
    {
        const WindowGeometry w = window();
        return screen.colours(w, {0, 0, w.width, w.height}, 4);
    }

    // Paused: the caption shows and not one pixel changes for a while.
    void expectStandingStill(std::chrono::milliseconds span, const char* after)
    {
        ASSERT_TRUE(waitFor([&] { return paused(); }, 5s)) << "the caption after " << after;
        // The frame after the one that first showed it is the same again.
        std::this_thread::sleep_for(100ms);
        const std::vector<std::uint32_t> before = picture();
        std::this_thread::sleep_for(span);
        EXPECT_TRUE(paused()) << "still paused, " << span.count() << " ms after " << after;
        EXPECT_EQ(picture(), before) << "the picture stood still after " << after;
        EXPECT_TRUE(game->running());
    }

    void expectGoingOn(const char* after)
    {
        EXPECT_TRUE(waitFor([&] { return !paused(); }, 5s)) << "the caption gone after " << after;
        EXPECT_GT(roadMotion(*game, screen), rollingMotion) << "the run rolls on after " << after;
        EXPECT_FALSE(screen.tableShown(window())) << "the run did not end";
    }

    std::optional<GameProcess> game;
    ScreenReader screen;
    bool fastClock = false;
};

// For the test that plays its run to the end: the game's clocks run fast (useFastClock).
class PauseOnAFastClock : public Pause {
protected:
    PauseOnAFastClock() { fastClock = true; }
};

// Longer than the nine seconds of game time left on the countdown: a clock that ran would
// end the run.
constexpr std::chrono::milliseconds outlastsTheCountdown{10000 / fastClockRate + 1000};

TEST_F(PauseOnAFastClock, PStopsTheRunLongerThanItsCountdownAndPGoesOn)
{
    game->key("p");
    expectStandingStill(outlastsTheCountdown, "p");
    // The in-game keys do nothing while paused: no ramp, no camera, no aim.
    const std::vector<std::uint32_t> before = picture();
    game->key("space Return Left Up");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(picture(), before) << "space, Enter and the arrows while paused";
    // t works as always, the caption stays.
    game->key("t");
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(picture(), before) << "t while paused";
    EXPECT_TRUE(paused());
    game->key("t");

    game->key("p");
    expectGoingOn("the second p");
    // The keys play again: the run ends the way a player can end one, in the table.
    const HeldBall held = holdTheBall(*game, [&] { return screen.tableShown(window()); });
    EXPECT_TRUE(held.ended) << held.awaited;
}

TEST_F(Pause, AnotherWindowTakingTheFocusPausesTheRunAndGivingItBackDoesNot)
{
    // A small window of another client in the corner, which the test can give the focus to.
    OtherWindow other(0, 0, 120, 90);
    ASSERT_NE(other.id(), 0u);
    // Beside the game, without the focus, it changes nothing; nor does a grab of the keyboard
    // that comes back at once.
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(paused());
    ASSERT_TRUE(other.grabKeyboardBriefly());
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(paused()) << "a keyboard grab taken and given back";
    EXPECT_GT(roadMotion(*game, screen), rollingMotion);

    capture("xdotool windowfocus --sync " + other.idText());
    expectStandingStill(1500ms, "the focus went to another window");
    capture("xdotool windowfocus --sync " + game->windowName());
    expectStandingStill(1500ms, "the focus came back");

    game->key("p");
    expectGoingOn("p");
}

TEST_F(Pause, UnmappingOrCoveringTheWindowPausesTheRun)
{
    capture("xdotool windowunmap --sync " + game->windowName());
    std::this_thread::sleep_for(300ms);
    capture("xdotool windowmap --sync " + game->windowName());
    expectStandingStill(1500ms, "the window was unmapped and mapped again");
    game->key("p");
    expectGoingOn("p");

    // Wholly covered by a window that takes no focus: the game's window is still the one
    // under the pointer, where the keys go.
    const WindowGeometry screenSize = screenGeometry();
    {
        OtherWindow cover(0, 0, screenSize.width, screenSize.height, true);
        ASSERT_NE(cover.id(), 0u);
        std::this_thread::sleep_for(500ms);
        cover.unmap();
    }
    expectStandingStill(1500ms, "the window was covered and uncovered");
    game->key("p");
    expectGoingOn("p");
}

}
