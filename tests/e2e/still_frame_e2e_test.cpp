// The real game with its run paused, each test on an X server of its own, every frame shown
// noted by a preloaded shim. A paused run's picture is drawn once: it reaches the screen,
// no new frame follows it while nothing changes and the game takes little of a core; a
// window covering part of it, F11 and keys draw it again, and p has the run moving at once.
#include "game_process.h"
#include "held_ball.h"
#include "other_window.h"
#include "private_display.h"
#include "screen_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>


#ifndef LOFTLINE_FRAME_LOG_SHIM
#error "LOFTLINE_FRAME_LOG_SHIM must name the preloaded frame-log shim"
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A game drawing its run at the tick rate takes about 0.4 of a core on the play screen
// (drawing in one thread, as under every test's X server); one that only reads its keys
// and pad, a few hundredths.
constexpr double stillCores = 0.2;

// The game's processor time so far, user and system, from /proc.
double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto end = line.rfind(')');
    if (end == std::string::npos)
        return -1.0;
    // After the name: state is field 3, utime and stime fields 14 and 15.
    std::istringstream fields(line.substr(end + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15)
            system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class StillFrame : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(x.name().empty()) << x.failure();
        screen.emplace();
        logDir = makeTempDir();
        frameLog = logDir + "/frames";
        GameProcess::Options options;
        options.env = {{"SDL_AUDIODRIVER", "dummy"}, {"LD_PRELOAD", LOFTLINE_FRAME_LOG_SHIM},
            {"LOFTLINE_FRAME_LOG", frameLog}};
        game.emplace(options);
        ASSERT_TRUE(game->waitForWindow()) << game->startReport();
        ASSERT_TRUE(waitFor([&] { return screen->menuShown(window()); }, 30s)) << "the title menu";
        game->key("Return");
        ASSERT_TRUE(waitFor([&] { return !screen->menuShown(window()); }, 10s)) << "the run to start";
        std::this_thread::sleep_for(1s);
        ASSERT_GT(roadMotion(*game, *screen), rollingMotion) << "the run rolls";
    }

    void TearDown() override
    {
        if (game) {
            game->key("Escape");
            EXPECT_EQ(game->waitForExit(10000), 0) << "Escape ends the game";
            EXPECT_EQ(game->output(), "");
            game.reset();
        }
        if (!logDir.empty())
            removeTree(logDir);
    }

    WindowGeometry window() { return game->windowGeometry(); }
    bool paused() { return screen->pausedShown(window()); }

    // Every fourth pixel of the window.
    std::vector<std::uint32_t> picture()
    {
        const WindowGeometry w = window();
        return screen->colours(w, {0, 0, w.width, w.height}, 4);
    }

    // Frames shown at or after the moment.
    int framesSince(Clock::time_point from)
    {
        return static_cast<int>(loggedTimes(frameLog, steadyNanos(from)).size());
    }

    // p, and the caption on the screen: the paused frame went out.
    void pause()
    {
        game->key("p");
        ASSERT_TRUE(waitFor([&] { return paused(); }, 5s)) << "the caption after p";
    }

    // No frame is shown for a while, and the game takes little of a core meanwhile.
    void expectNoFrames(std::chrono::milliseconds span, const char* after)
    {
        const Clock::time_point from = Clock::now();
        const double cpuBefore = cpuSeconds(game->id());
        std::this_thread::sleep_for(span);
        const double cpu = cpuSeconds(game->id()) - cpuBefore;
        const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
        std::printf("%s: %d frames, %.3f cores over %.1f s\n", after, framesSince(from), cpu / seconds, seconds);
        EXPECT_EQ(framesSince(from), 0) << "frames shown in " << span.count() << " ms " << after;
        EXPECT_LT(cpu / seconds, stillCores) << "cores taken " << after;
        EXPECT_TRUE(paused()) << "the caption " << after;
    }

    PrivateDisplay x{playScreenWidth, playScreenHeight};
    std::optional<ScreenReader> screen;  // made on the private display
    std::optional<GameProcess> game;
    std::string logDir, frameLog;
};

TEST_F(StillFrame, APausedRunShowsItsFrameOnceUntilAKeyChangesItAndPGoesOnAtOnce)
{
    const Clock::time_point rollingFrom = Clock::now();
    std::this_thread::sleep_for(1s);
    const int rolling = framesSince(rollingFrom);
    EXPECT_GT(rolling, 10) << "frames in a second of the rolling run";

    pause();
    const std::vector<std::uint32_t> still = picture();
    expectNoFrames(3s, "while paused");
    EXPECT_EQ(picture(), still);

    // Keys are read all the while: t changes the picture, and that frame reaches the screen
    // by itself, with nothing after it.
    game->key("t");
    EXPECT_TRUE(waitFor([&] { return picture() != still; }, 5s)) << "the frame after t";
    expectNoFrames(1s, "after t");
    game->key("t");
    EXPECT_TRUE(waitFor([&] { return picture() == still; }, 5s)) << "the frame after t again";

    const Clock::time_point pressed = Clock::now();
    game->press("p");
    // Frames at the tick rate at once; a machine shared with other tests may be slow.
    EXPECT_TRUE(waitFor([&] { return framesSince(pressed) >= 5; }, 2s)) << "frames after p";
    EXPECT_TRUE(waitFor([&] { return !paused(); }, 5s)) << "the caption gone after p";
    EXPECT_GT(roadMotion(*game, *screen), rollingMotion) << "the run rolls on after p";
    const Clock::time_point resumedFrom = Clock::now();
    std::this_thread::sleep_for(1s);
    EXPECT_GT(framesSince(resumedFrom), rolling / 3) << "frames in a second of the run again";
}

TEST_F(StillFrame, APausedRunCoveredInPartIsDrawnAgainWhereTheCoverWas)
{
    pause();
    std::this_thread::sleep_for(200ms);
    const std::vector<std::uint32_t> still = picture();
    const WindowGeometry w = window();
    {
        // Over the caption's start, the middle of the window.
        OtherWindow cover(w.x + w.width / 4, w.y + w.height / 4, w.width / 2, w.height / 2, true);
        ASSERT_NE(cover.id(), 0u);
        EXPECT_TRUE(waitFor([&] { return !paused(); }, 5s)) << "the cover over the caption";
        const Clock::time_point uncovered = Clock::now();
        cover.unmap();
        EXPECT_TRUE(waitFor([&] { return framesSince(uncovered) > 0; }, 5s)) << "a frame after the cover went";
    }
    EXPECT_TRUE(waitFor([&] { return picture() == still; }, 5s)) << "the paused picture whole again";
    expectNoFrames(1s, "after the cover went");
}

TEST_F(StillFrame, F11WhilePausedDrawsTheRunAtEachSizeOfTheWindow)
{
    pause();
    std::this_thread::sleep_for(200ms);
    const std::vector<std::uint32_t> still = picture();
    const int width = playScreenWidth * 2 / 3, height = playScreenHeight * 2 / 3;
    auto windowed = [&] {
        const WindowGeometry g = window();
        return std::abs(g.width - width) <= 1 && std::abs(g.height - height) <= 1;
    };
    auto full = [&] {
        const WindowGeometry g = window();
        return g.width == playScreenWidth && g.height == playScreenHeight && g.x <= 1 && g.y <= 1;
    };

    game->key("F11");
    ASSERT_TRUE(waitFor(windowed, 10s)) << "the centred window";
    // The caption where the window's own size puts it, and then nothing new.
    EXPECT_TRUE(waitFor([&] { return paused(); }, 5s)) << "the paused run drawn in the window";
    std::this_thread::sleep_for(300ms);
    expectNoFrames(1s, "in the window");

    // The pointer stays in the middle of the screen, in the window, where the keys go.
    game->key("F11");
    ASSERT_TRUE(waitFor(full, 10s)) << "full screen again";
    EXPECT_TRUE(waitFor([&] { return picture() == still; }, 5s)) << "the paused picture of the whole screen again";
    std::this_thread::sleep_for(300ms);
    expectNoFrames(1s, "full screen again");

    game->key("p");
    EXPECT_TRUE(waitFor([&] { return !paused(); }, 5s)) << "the caption gone after p";
    EXPECT_GT(roadMotion(*game, *screen), rollingMotion) << "the run rolls on after p";
}

}
