#pragma once
// A run of the real game under way, silent, on the test's own X server (the program's
// loftline_own_display): for the tests of what pauses it and what it does paused. Every wait
// before a look is counted in the game's own ticks.
#include "e2e_steps.h"
#include "game_process.h"
#include "held_ball.h"
#include "screen_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A second of the game's time, in its ticks: at most 60 (each is due 16 ms after the last
// one's work), on the fast clock as on the real one.
constexpr int ticksPerSecond = 60;

class ARun : public testing::Test {
protected:
    void SetUp() override
    {
        GameProcess::Options options;
        options.env = {{"SDL_AUDIODRIVER", "dummy"}};
        if (fastClock)
            useFastClock(options);
        game.emplace(options);
        ASSERT_TRUE(game->waitForWindow()) << game->startReport();
        ASSERT_TRUE(waitFor([&] { return screen.menuShown(window()); }, std::chrono::seconds(30))) << "the title menu";
        ASSERT_TRUE(game->pressRead("Return")) << "Enter read on the title menu";
        ASSERT_TRUE(waitFor([&] { return !screen.menuShown(window()); }, std::chrono::seconds(10)))
            << "the run to start";
        // The ball drops onto the road and rolls: a second of game time, before it can meet
        // anything that stops it.
        ASSERT_TRUE(game->waitForTicks(ticksPerSecond));
        ASSERT_GT(roadMotionOverTicks(*game, screen), rollingMotion) << "the run rolls";
    }

    void TearDown() override
    {
        if (game && game->running())
            quitWithEscape(*game, "at the end, paused or not");
    }

    WindowGeometry window() { return game->windowGeometry(); }

    bool paused() { return screen.pausedShown(window()); }

    // Every fourth pixel of the window.
    std::vector<std::uint32_t> picture()
    {
        const WindowGeometry w = window();
        return screen.colours(w, {0, 0, w.width, w.height}, 4);
    }

    // Paused: the caption shows and not one pixel changes for that many of the game's ticks.
    void expectStandingStill(int ticks, const std::string& after)
    {
        ASSERT_TRUE(waitFor([&] { return paused(); }, std::chrono::seconds(5))) << "the caption after " << after;
        // The frame that first showed it is the last: a few ticks on, the picture stands.
        ASSERT_TRUE(game->waitForTicks(5));
        const std::vector<std::uint32_t> before = picture();
        ASSERT_TRUE(game->waitForTicks(ticks));
        EXPECT_TRUE(paused()) << "still paused, " << ticks << " ticks after " << after;
        EXPECT_EQ(picture(), before) << "the picture stood still after " << after;
        EXPECT_TRUE(game->running());
    }

    void expectGoingOn(const std::string& after)
    {
        EXPECT_TRUE(waitFor([&] { return !paused(); }, std::chrono::seconds(5))) << "the caption gone after " << after;
        EXPECT_GT(roadMotionOverTicks(*game, screen), rollingMotion) << "the run rolls on after " << after;
        EXPECT_FALSE(screen.tableShown(window())) << "the run did not end";
    }

    std::optional<GameProcess> game;
    ScreenReader screen;
    bool fastClock = false;
};
