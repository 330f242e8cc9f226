// The game's window on the test's own X server: F11 between the whole screen and a centred
// window of two thirds of it, press by press and as fast as keys go; the keyboard focus
// handed to the game's own window and to another; the close a window manager asks for.
#include "e2e_steps.h"
#include "game_process.h"
#include "held_ball.h"
#include "other_window.h"
#include "run_fixture.h"
#include "screen_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

// Last: Xlib defines macros that clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

// The two modes F11 moves between, as the X server has the window.
struct Modes {
    WindowGeometry screen = screenGeometry();

    // Without a window manager freeglut places the full-screen window itself and may leave
    // it one pixel off the corner; a desktop's window manager puts it at (0, 0).
    bool full(const WindowGeometry& g) const
    {
        return g.width == screen.width && g.height == screen.height && g.x <= 1 && g.y <= 1;
    }
    bool windowed(const WindowGeometry& g) const
    {
        const int width = screen.width * 2 / 3, height = screen.height * 2 / 3;
        return std::abs(g.width - width) <= 1 && std::abs(g.height - height) <= 1
            && std::abs(g.x - (screen.width - width) / 2) <= 1 && std::abs(g.y - (screen.height - height) / 2) <= 1;
    }
};

// The game at its title menu, full screen as it starts.
class GameWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(modes.screen.width, 0);
        GameProcess::Options options;
        options.env = {{"SDL_AUDIODRIVER", "dummy"}};
        game.emplace(options);
        ASSERT_TRUE(game->waitForWindow()) << game->startReport();
        ASSERT_TRUE(waitForMode(true)) << "full screen at start";
        ASSERT_TRUE(waitFor([&] { return menuShown(); }, 30s)) << "the title menu";
    }

    void TearDown() override
    {
        if (game && game->running())
            quitWithEscape(*game, "at the end");
    }

    WindowGeometry geometry() { return game->windowGeometry(); }
    bool menuShown() { return screen.menuShown(geometry()); }

    // The window in the mode, full screen or not; the limit only a window that stays where
    // it was reaches.
    bool waitForMode(bool full)
    {
        return waitFor([&] { return full ? modes.full(geometry()) : modes.windowed(geometry()); }, 10s);
    }

    // F11, read by the game, and the window in the mode that press gives.
    ::testing::AssertionResult f11To(bool full)
    {
        if (!game->pressRead("F11"))
            return ::testing::AssertionFailure() << "F11 not read by the game";
        if (!waitForMode(full)) {
            const WindowGeometry g = geometry();
            return ::testing::AssertionFailure() << "the window " << g.width << "x" << g.height << " at " << g.x << ","
                                                 << g.y << ", not " << (full ? "full screen" : "the centred window");
        }
        return ::testing::AssertionSuccess();
    }

    Modes modes;
    ScreenReader screen;
    std::optional<GameProcess> game;
};

// F11 there and back, in the title menu and in a run: a window of two thirds of the screen
// in its middle, with the picture drawn to its size, then the whole screen again. The pointer
// stays in the middle of the screen, in the window, where the keys go.
TEST_F(GameWindow, F11SwitchesToACentredWindowAndBack)
{
    EXPECT_TRUE(f11To(false)) << "in the title menu";
    EXPECT_TRUE(waitFor([&] { return menuShown(); }, 5s)) << "the menu drawn where the window's own size puts it";
    EXPECT_TRUE(f11To(true)) << "in the title menu";
    EXPECT_TRUE(waitFor([&] { return menuShown(); }, 5s)) << "the menu drawn to the whole screen";

    ASSERT_TRUE(game->pressRead("Return"));
    EXPECT_TRUE(waitFor([&] { return !menuShown(); }, 5s)) << "the run to start";
    EXPECT_TRUE(f11To(false)) << "in a run";
    EXPECT_TRUE(f11To(true)) << "in a run";
    EXPECT_TRUE(game->running());
}

// Each F11 turns the mode once: pressed one at a time, the window reaches the mode each press
// gives before the next comes. Then 200 presses 8 ms apart, with the keyboard following the
// pointer in the middle of the screen: each reaches the game only while the window is under
// it, as it must stay through every change, so the game reads all 200; the window ends full
// screen, as it began, and the next F11 still takes it to the window.
TEST_F(GameWindow, EveryF11TurnsTheModeOnceHoweverFastThePressesCome)
{
    bool full = true;
    for (int press = 1; press <= 30; ++press) {
        full = !full;
        ASSERT_TRUE(f11To(full)) << "press " << press << " of F11, one at a time";
    }
    ASSERT_TRUE(full);

    const std::size_t from = game->steps().size();
    capture("xdotool key --delay 8 " + repeated("F11", 200) + " 2>/dev/null");
    auto f11sRead = [&](const GameSteps& s) {
        int read = 0;
        for (std::optional<std::size_t> i = s.keyPressed("F11", from); i; i = s.keyPressed("F11", *i + 1))
            ++read;
        return read;
    };
    EXPECT_TRUE(game->waitForSteps([&](const GameSteps& s) { return f11sRead(s) >= 200; }))
        << "the game read " << f11sRead(game->steps()) << " of the 200 fast presses";
    EXPECT_TRUE(waitForMode(true)) << "full screen after an even count";
    ASSERT_TRUE(game->waitForTicks(ticksPerSecond));
    EXPECT_TRUE(modes.full(geometry())) << "and it stays so";
    EXPECT_TRUE(waitFor([&] { return menuShown(); }, 5s)) << "the menu drawn to the whole screen";

    EXPECT_TRUE(f11To(false)) << "one more F11: the centred window";
    EXPECT_TRUE(f11To(true)) << "and full screen again";
}

// The game leaves, silent, in the pass that read the window manager's request (freeglut's
// taking down the window and its context on the way, round trips to a server a busy machine
// may keep waiting, are not timed).
TEST_F(GameWindow, ClosingTheWindowEndsTheGame)
{
    ASSERT_TRUE(askToClose(game->windowName()));
    EXPECT_EQ(game->waitForExit(30000), 0) << "the game to exit when asked to close";
    EXPECT_EQ(game->output(), "");
    const GameSteps steps = game->steps();
    const std::optional<std::size_t> asked = lastBeforeExit(
        steps, [](const GameStep& s) { return s.kind == GameStep::XEvent && s.thread == 0 && s.detail == ClientMessage; });
    ASSERT_TRUE(asked) << "the request read by the game:\n" << steps.around(steps.size() ? steps.size() - 1 : 0, 12, 0);
    expectExitInThePassOf(steps, *asked, "the request to close", false);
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

// The pointer stays in the middle of the screen, over the game's window, all along.
TEST_F(GameWindow, FocusGivenToTheGamesOwnWindowLeavesARunGoingAndToAnotherPausesIt)
{
    Focus focus;
    ASSERT_TRUE(focus.open());
    const unsigned long own = std::stoul(game->windowName(), nullptr, 0);
    auto paused = [&] { return screen.pausedShown(geometry()); };
    auto rolling = [&] { return roadMotionOverTicks(*game, screen) > rollingMotion; };

    // Play pressed in the same moment as the focus comes to the window: the run starts going.
    focus.giveTo(own);
    ASSERT_TRUE(game->pressRead("Return"));
    ASSERT_TRUE(waitFor([&] { return !menuShown(); }, 10s)) << "the run to start";
    ASSERT_TRUE(waitFor(rolling, 10s)) << "the run rolls";
    // To the window and back to following the pointer, again and again: the keys never leave
    // it. Each change has some ticks to be heard.
    for (int i = 0; i < 3; ++i) {
        focus.giveTo(PointerRoot);
        ASSERT_TRUE(game->waitForTicks(9));
        focus.giveTo(own);
        ASSERT_TRUE(game->waitForTicks(9));
    }
    ASSERT_TRUE(game->waitForTicks(18));
    EXPECT_FALSE(paused()) << "the focus given to the game's own window";
    EXPECT_TRUE(rolling());

    OtherWindow other(0, 0, 120, 90);
    ASSERT_NE(other.id(), 0u);
    focus.giveTo(other.id());
    EXPECT_TRUE(waitFor([&] { return paused() && roadMotionOverTicks(*game, screen) < 0.01; }, 5s))
        << "the focus given to another window";
    focus.giveTo(own);
    ASSERT_TRUE(game->waitForTicks(ticksPerSecond));
    EXPECT_TRUE(paused()) << "and it waits for p when the focus comes back";
    ASSERT_TRUE(game->pressRead("p"));
    EXPECT_TRUE(waitFor([&] { return !paused() && rolling(); }, 5s)) << "p goes on";
}

using GameWindowInARun = ARun;

TEST_F(GameWindowInARun, AnotherWindowTakingTheFocusPausesTheRunAndGivingItBackDoesNot)
{
    // A small window of another client in the corner, which the test can give the focus to.
    OtherWindow other(0, 0, 120, 90);
    ASSERT_NE(other.id(), 0u);
    // Beside the game, without the focus, it changes nothing; nor does a grab of the keyboard
    // that comes back at once.
    ASSERT_TRUE(game->waitForTicks(30));
    EXPECT_FALSE(paused());
    ASSERT_TRUE(other.grabKeyboardBriefly());
    ASSERT_TRUE(game->waitForTicks(30));
    EXPECT_FALSE(paused()) << "a keyboard grab taken and given back";
    EXPECT_GT(roadMotionOverTicks(*game, screen), rollingMotion);

    capture("xdotool windowfocus --sync " + other.idText());
    expectStandingStill(90, "the focus went to another window");
    capture("xdotool windowfocus --sync " + game->windowName());
    expectStandingStill(90, "the focus came back");

    ASSERT_TRUE(game->pressRead("p"));
    expectGoingOn("p");
}

}
