// A new player's first minutes on the real game, each test on an X server of its own: A on a
// pad tapped through the end of a run, the focus given to the game's own window and to
// another, the game stopped for seconds in a run, and F11 pressed as fast as keys go.
#include "game_process.h"
#include "held_ball.h"
#include "other_window.h"
#include "pad_script.h"
#include "private_display.h"
#include "score_rows.h"
#include "screen_reader.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#ifndef LOFTLINE_FRAME_LOG_SHIM
#error "LOFTLINE_FRAME_LOG_SHIM must name the preloaded frame-log shim"
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A run that stands still changes the road by less than this.
constexpr double standing = 0.01;

// The game in a folder of the test's own, silent, on the test's own X server.
class FirstMinutes : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
        screen.emplace();
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        std::filesystem::create_directories(dir + "/data");
    }

    void TearDown() override
    {
        if (game && game->running()) {
            game->key("Escape");
            EXPECT_EQ(game->waitForExit(10000), 0) << "Escape ends the game";
            EXPECT_EQ(game->output(), "");
        }
        game.reset();
        if (!dir.empty())
            removeTree(dir);
    }

    GameProcess::Options options(std::vector<std::pair<std::string, std::string>> env = {}) const
    {
        GameProcess::Options o;
        o.workingDir = dir;
        o.env = std::move(env);
        o.env.push_back({"SDL_AUDIODRIVER", "dummy"});
        return o;
    }

    void start(const GameProcess::Options& o)
    {
        game.emplace(o);
        ASSERT_TRUE(game->waitForWindow()) << game->output();
        ASSERT_TRUE(waitFor([&] { return menuShown(); }, 30s)) << "the title menu";
    }

    WindowGeometry window() { return game->windowGeometry(); }
    bool menuShown(int selected = 0) { return screen->menuShown(window(), selected); }
    bool tableShown() { return screen->tableShown(window()); }
    bool rolling() { return roadMotion(*game, *screen) > rollingMotion; }
    // Paused: the caption, over a road that stands still.
    bool paused() { return screen->pausedShown(window()) && roadMotion(*game, *screen) < standing; }

    // Enter on the title menu, and the run under way.
    void play()
    {
        game->key("Return");
        ASSERT_TRUE(waitFor([&] { return !menuShown(); }, 10s)) << "the run to start";
        ASSERT_TRUE(waitFor([&] { return rolling(); }, 10s)) << "the run rolls";
    }

    PrivateDisplay x{playScreenWidth, playScreenHeight};
    std::optional<ScreenReader> screen;
    std::optional<GameProcess> game;
    std::string dir;
};

// A run that qualifies, ended with A tapped on the pad before, through and after its end: the
// taps only walk along the initials, Start saves what the D-pad spelled, and the game-over
// menu stays until a new A.
TEST_F(FirstMinutes, PadATappedThroughTheEndOfARunNeverSavesTheTable)
{
    // Below zero, so that any run enters.
    const std::vector<ScoreRow> seeded = {{"PAM", -5}, {"ROB", -10}, {"SUE", -15}, {"TED", -20}, {"UMA", -25}};
    writeFile(dir + "/data/scores.dat", scoreFileOf(seeded));
    PadScript pad(dir);
    std::vector<std::pair<std::string, std::string>> env = pad.env();
    env.push_back(pad.pluggedAtStart());
    start(options(env));
    auto scores = [&] { return readFile(dir + "/data/scores.dat"); };

    ASSERT_TRUE(pad.send("a")) << "A is Enter on the title menu";
    ASSERT_TRUE(waitFor([&] { return !menuShown(); }, 10s)) << "the run to start";
    // The ball held by the keys for most of the countdown, then A tapped as a player throwing
    // ramps does, until a while after the table has come.
    const Clock::time_point played = Clock::now();
    const HeldBall held = holdTheBall(*game, [&] { return Clock::now() - played > 6s || tableShown(); });
    ASSERT_TRUE(held.ended) << held.awaited;
    const Clock::time_point tapping = Clock::now();
    while (!tableShown() && Clock::now() - tapping < 60s)
        ASSERT_TRUE(pad.send("a"));
    ASSERT_TRUE(tableShown()) << "the run ended in the table";
    ASSERT_TRUE(pad.send(repeated("a", 6)));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(tableShown()) << "still the table after A";
    EXPECT_EQ(scores(), scoreFileOf(seeded)) << "A saved nothing";

    // A took the cursor to the last initial: Down there spells AAB.
    ASSERT_TRUE(pad.send("down start"));
    ASSERT_TRUE(waitFor([&] { return scores() != scoreFileOf(seeded); }, savePatience)) << "the table saved at Start";
    const std::vector<ScoreRow> rows = scoreRowsOf(scores());
    ASSERT_FALSE(rows.empty()) << scores();
    EXPECT_EQ(scores(), scoreFileOf({{"AAB", rows[0].score}, seeded[0], seeded[1], seeded[2], seeded[3]}));

    ASSERT_TRUE(waitFor([&] { return menuShown(); }, 10s)) << "the game-over menu";
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(menuShown()) << "the menu stays without a new press";
    ASSERT_TRUE(pad.send("a"));
    EXPECT_TRUE(waitFor([&] { return !menuShown(); }, 10s)) << "a new A plays";
}

// The keyboard focus set the way a window manager sets it, and the way focus-follows-mouse
// has it, from the test's own connection.
class Focus {
public:
    Focus() : display(XOpenDisplay(nullptr)) {}
    ~Focus()
    {
        if (display)
            XCloseDisplay(display);
    }
    Focus(const Focus&) = delete;
    Focus& operator=(const Focus&) = delete;

    bool open() const { return display != nullptr; }
    void giveTo(unsigned long window)
    {
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }

private:
    Display* display;
};

unsigned long windowIdOf(const std::string& name)
{
    return std::stoul(name, nullptr, 0);
}

// The pointer stays in the middle of the screen, over the game's window, all along.
TEST_F(FirstMinutes, FocusGivenToTheGamesOwnWindowLeavesARunGoingAndToAnotherPausesIt)
{
    start(options());
    Focus focus;
    ASSERT_TRUE(focus.open());
    const unsigned long own = windowIdOf(game->windowName());

    // Play pressed in the same moment as the focus comes to the window: the run starts going.
    focus.giveTo(own);
    play();
    // To the window and back to following the pointer, again and again: the keys never leave it.
    for (int i = 0; i < 3; ++i) {
        focus.giveTo(PointerRoot);
        std::this_thread::sleep_for(150ms);
        focus.giveTo(own);
        std::this_thread::sleep_for(150ms);
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(screen->pausedShown(window())) << "the focus given to the game's own window";
    EXPECT_TRUE(rolling());

    OtherWindow other(0, 0, 120, 90);
    ASSERT_NE(other.id(), 0u);
    focus.giveTo(other.id());
    EXPECT_TRUE(waitFor([&] { return paused(); }, 5s)) << "the focus given to another window";
    focus.giveTo(own);
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(paused()) << "and it waits for p when the focus comes back";
    game->key("p");
    EXPECT_TRUE(waitFor([&] { return !screen->pausedShown(window()) && rolling(); }, 5s)) << "p goes on";
}

// Ticks run at or after the moment, as the frame-log shim noted them.
int ticksSince(const std::string& log, Clock::time_point from)
{
    return static_cast<int>(loggedTimes(log, steadyNanos(from)).size());
}

// Stopped for five seconds in a run (Ctrl+Z, a debugger) and continued: the run waits paused,
// none of the five seconds played (600 ticks), and goes on at p.
TEST_F(FirstMinutes, AFiveSecondStopInARunResumesPausedWithNoneOfItPlayed)
{
    const std::string log = dir + "/steps";
    start(options({{"LD_PRELOAD", LOFTLINE_FRAME_LOG_SHIM}, {"LOFTLINE_STEP_LOG", log}}));
    play();
    ASSERT_GT(ticksSince(log, Clock::now() - 500ms), 20) << "the shim notes the run's ticks";

    ASSERT_EQ(kill(game->id(), SIGSTOP), 0);
    std::this_thread::sleep_for(5s);
    const Clock::time_point continued = Clock::now();
    ASSERT_EQ(kill(game->id(), SIGCONT), 0);
    EXPECT_TRUE(waitFor([&] { return paused(); }, 10s)) << "the run paused after the stop";
    std::this_thread::sleep_for(500ms);
    const int ticks = ticksSince(log, continued);
    RecordProperty("ticks_after_stop", ticks);
    EXPECT_LT(ticks, 30) << "ticks run after the stop";

    game->key("p");
    EXPECT_TRUE(waitFor([&] { return !screen->pausedShown(window()) && rolling(); }, 5s)) << "p goes on";
    EXPECT_FALSE(tableShown());
}

// 200 presses 8 ms apart, in the title menu, with the keyboard following the pointer in the
// middle of the screen: each press reaches the game only while the window is under it, as it
// must stay through every change. It ends full screen, as it began, and the next F11 still
// takes it to the window.
TEST_F(FirstMinutes, TwoHundredFastF11PressesEndInTheModeAnEvenCountImplies)
{
    start(options());
    const WindowGeometry whole = screenGeometry();
    auto full = [&] {
        const WindowGeometry g = window();
        return g.width == whole.width && g.height == whole.height && g.x <= 1 && g.y <= 1;
    };
    const int width = whole.width * 2 / 3, height = whole.height * 2 / 3;
    auto windowed = [&] {
        const WindowGeometry g = window();
        return std::abs(g.width - width) <= 1 && std::abs(g.height - height) <= 1
            && std::abs(g.x - (whole.width - width) / 2) <= 1 && std::abs(g.y - (whole.height - height) / 2) <= 1;
    };

    capture("xdotool key --delay 8 " + repeated("F11", 200) + " 2>/dev/null");
    // The window follows a press or two a tick behind; give it well over that to settle.
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(waitFor(full, 10s)) << "full screen after an even count";
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(full()) << "and it stays so";
    EXPECT_TRUE(waitFor([&] { return menuShown(); }, 5s)) << "the menu drawn to the whole screen";

    game->key("F11");
    EXPECT_TRUE(waitFor(windowed, 10s)) << "one more F11: the centred window";
    game->key("F11");
    EXPECT_TRUE(waitFor(full, 10s)) << "and full screen again";
}

}
