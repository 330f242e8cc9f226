// The real game with its run paused, each test on an X server of its own, every tick and
// frame noted from inside the game (game_steps.h). A paused run's picture is drawn once: it
// reaches the screen, no new frame follows it over the ticks while nothing changes and the
// game takes little of a core; a window covering part of it, F11 and keys draw it again, and
// p has the run drawn at every tick again from the tick that read it.
#include "e2e_steps.h"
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
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A game drawing its run at the tick rate takes about 0.4 of a core on the play screen
// (drawing in one thread, as under every test's X server); one that only reads its keys
// and pad, a few hundredths. Taken over the ticks' own period (16 ms) rather than the time
// a busy machine made them last.
constexpr double stillCores = 0.2;
constexpr double tickSeconds = 0.016;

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
        GameProcess::Options options;
        options.env = {{"SDL_AUDIODRIVER", "dummy"}};
        game.emplace(options);
        ASSERT_TRUE(game->waitForWindow()) << game->startReport();
        ASSERT_TRUE(waitFor([&] { return screen->menuShown(window()); }, 30s)) << "the title menu";
        ASSERT_TRUE(game->pressRead("Return"));
        ASSERT_TRUE(waitFor([&] { return !screen->menuShown(window()); }, 10s)) << "the run to start";
        ASSERT_TRUE(game->waitForTicks(60));
        ASSERT_GT(roadMotionOverTicks(*game, *screen), rollingMotion) << "the run rolls";
    }

    void TearDown() override
    {
        if (game && game->running())
            quitWithEscape(*game, "at the end");
        game.reset();
    }

    WindowGeometry window() { return game->windowGeometry(); }
    bool paused() { return screen->pausedShown(window()); }

    // Every fourth pixel of the window.
    std::vector<std::uint32_t> picture()
    {
        const WindowGeometry w = window();
        return screen->colours(w, {0, 0, w.width, w.height}, 4);
    }

    // p, and the caption on the screen: the paused frame went out.
    void pause()
    {
        ASSERT_TRUE(game->pressRead("p"));
        ASSERT_TRUE(waitFor([&] { return paused(); }, 5s)) << "the caption after p";
    }

    // No frame is shown over that many ticks, and the game takes little of a core meanwhile.
    void expectNoFrames(int ticks, const std::string& after)
    {
        const std::size_t from = game->steps().size();
        const double cpuBefore = cpuSeconds(game->id());
        ASSERT_TRUE(game->waitForTicks(ticks));
        const double cpu = cpuSeconds(game->id()) - cpuBefore;
        const GameSteps steps = game->steps();
        const int ticked = steps.count(GameStep::Tick, from);
        const int frames = steps.count(GameStep::Frame, from);
        const double cores = cpu / (ticked * tickSeconds);
        std::printf("%s: %d frames over %d ticks, %.3f cores\n", after.c_str(), frames, ticked, cores);
        EXPECT_EQ(frames, 0) << "frames shown over " << ticked << " ticks " << after << ":\n"
                             << steps.around(steps.next(GameStep::Frame, from).value_or(from));
        EXPECT_LT(cores, stillCores) << "cores taken " << after;
        EXPECT_TRUE(paused()) << "the caption " << after;
    }

    PrivateDisplay x{playScreenWidth, playScreenHeight};
    std::optional<ScreenReader> screen;  // made on the private display
    std::optional<GameProcess> game;
};

TEST_F(StillFrame, APausedRunShowsItsFrameOnceUntilAKeyChangesItAndPGoesOnAtOnce)
{
    // Rolling, a frame for every tick.
    const std::size_t rollingFrom = game->steps().size();
    ASSERT_TRUE(game->waitForTicks(60));
    expectDrawnEveryTick(game->steps(), rollingFrom, game->steps().size(), "in the rolling run", 60);

    pause();
    const std::vector<std::uint32_t> still = picture();
    expectNoFrames(180, "while paused");
    EXPECT_EQ(picture(), still);

    // Keys are read all the while: t changes the picture, and that frame reaches the screen
    // by itself, with nothing after it.
    const std::optional<std::size_t> t = pressAndShow(*game, "t");
    ASSERT_TRUE(t);
    EXPECT_TRUE(waitFor([&] { return picture() != still; }, 5s)) << "the frame after t";
    ASSERT_TRUE(game->waitForSteps([&](const GameSteps& s) { return bool(s.tickAfter(*t, 3)); }));
    expectNoFrames(60, "after t");
    ASSERT_TRUE(pressAndShow(*game, "t"));
    EXPECT_TRUE(waitFor([&] { return picture() == still; }, 5s)) << "the frame after t again";

    // p: the run drawn again from the tick that read it, a frame for each tick.
    const std::optional<std::size_t> resumed = game->pressRead("p");
    ASSERT_TRUE(resumed);
    ASSERT_TRUE(game->waitForSteps([&](const GameSteps& s) { return bool(s.tickAfter(*resumed, 60)); }));
    const GameSteps steps = game->steps();
    const std::optional<std::size_t> drawn = firstFrameOfTheRunAgain(steps, *resumed);
    ASSERT_TRUE(drawn);
    expectDrawnEveryTick(steps, *drawn, *steps.tickAfter(*resumed, 60), "after p", 50);
    EXPECT_TRUE(waitFor([&] { return !paused(); }, 5s)) << "the caption gone after p";
    EXPECT_GT(roadMotionOverTicks(*game, *screen), rollingMotion) << "the run rolls on after p";
}

TEST_F(StillFrame, APausedRunCoveredInPartIsDrawnAgainWhereTheCoverWas)
{
    pause();
    ASSERT_TRUE(game->waitForTicks(10));
    const std::vector<std::uint32_t> still = picture();
    const WindowGeometry w = window();
    {
        // Over the caption's start, the middle of the window.
        OtherWindow cover(w.x + w.width / 4, w.y + w.height / 4, w.width / 2, w.height / 2, true);
        ASSERT_NE(cover.id(), 0u);
        EXPECT_TRUE(waitFor([&] { return !paused(); }, 5s)) << "the cover over the caption";
        const std::size_t uncovered = game->steps().size();
        cover.unmap();
        EXPECT_TRUE(game->waitForSteps([&](const GameSteps& s) { return bool(s.next(GameStep::Frame, uncovered)); }))
            << "a frame after the cover went";
    }
    EXPECT_TRUE(waitFor([&] { return picture() == still; }, 5s)) << "the paused picture whole again";
    expectNoFrames(60, "after the cover went");
}

TEST_F(StillFrame, F11WhilePausedDrawsTheRunAtEachSizeOfTheWindow)
{
    pause();
    ASSERT_TRUE(game->waitForTicks(10));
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

    ASSERT_TRUE(game->pressRead("F11"));
    ASSERT_TRUE(waitFor(windowed, 10s)) << "the centred window";
    // The caption where the window's own size puts it, and then nothing new once the window
    // has settled (its last changes come some ticks after it has its size).
    EXPECT_TRUE(waitFor([&] { return paused(); }, 5s)) << "the paused run drawn in the window";
    ASSERT_TRUE(game->waitForTicks(20));
    expectNoFrames(60, "in the window");

    // The pointer stays in the middle of the screen, in the window, where the keys go.
    ASSERT_TRUE(game->pressRead("F11"));
    ASSERT_TRUE(waitFor(full, 10s)) << "full screen again";
    EXPECT_TRUE(waitFor([&] { return picture() == still; }, 5s)) << "the paused picture of the whole screen again";
    ASSERT_TRUE(game->waitForTicks(20));
    expectNoFrames(60, "full screen again");

    ASSERT_TRUE(game->pressRead("p"));
    EXPECT_TRUE(waitFor([&] { return !paused(); }, 5s)) << "the caption gone after p";
    EXPECT_GT(roadMotionOverTicks(*game, *screen), rollingMotion) << "the run rolls on after p";
}

}
