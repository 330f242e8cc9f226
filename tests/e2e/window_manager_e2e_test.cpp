// The game's window under a real window manager (openbox): the manager's own full screen,
// from its key or asked of it by another program, is the player's choice from then on, so the
// next F11 turns the window the other way; out of full screen the window is two thirds of the
// screen, framed and centred, and named "Loftline"; in the title menu, in a run and paused.
// The pause rules under it: a popup pauses nothing; another window taking the focus, Alt+Tab
// away and minimising pause a run, which waits for p when the player comes back.
#include "e2e_steps.h"
#include "game_process.h"
#include "held_ball.h"
#include "openbox.h"
#include "other_window.h"
#include "run_fixture.h"
#include "screen_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

// Last: Xlib's names clash with those of the headers above.
#include <X11/X.h>

namespace {

using namespace std::chrono_literals;

enum class Where { titleMenu, run, pausedRun };

std::string nameOf(Where where)
{
    switch (where) {
    case Where::titleMenu:
        return "InTheTitleMenu";
    case Where::run:
        return "InARun";
    case Where::pausedRun:
        return "InAPausedRun";
    }
    return "";
}

class UnderOpenbox : public testing::Test {
protected:
    void start(Where where)
    {
        ASSERT_GT(screenSize.width, 0);
        openbox.emplace();
        ASSERT_EQ(openbox->failure(), "");
        GameProcess::Options options;
        options.env = {{"SDL_AUDIODRIVER", "dummy"}};
        game.emplace(options);
        ASSERT_TRUE(game->waitForWindow()) << game->startReport();
        ASSERT_TRUE(inMode(true, "the start")) << "full screen at start, as the window manager has it";
        ASSERT_TRUE(waitFor([&] { return screen.menuShown(geometry()); }, 30s)) << "the title menu";
        if (where == Where::titleMenu)
            return;
        ASSERT_TRUE(game->pressRead("Return"));
        ASSERT_TRUE(waitFor([&] { return !screen.menuShown(geometry()); }, 10s)) << "the run to start";
        ASSERT_TRUE(game->waitForTicks(ticksPerSecond));
        if (where == Where::pausedRun) {
            // The still picture goes to the screen with the swap after it is drawn.
            ASSERT_TRUE(game->pressRead("p"));
            ASSERT_TRUE(waitFor([&] { return screen.pausedShown(geometry()); }, 10s)) << "the run paused";
        }
    }

    void TearDown() override
    {
        if (game && game->running())
            quitWithEscape(*game, "at the end");
    }

    WindowGeometry geometry() { return game->windowGeometry(); }

    bool full()
    {
        const WindowGeometry g = geometry();
        return g.x == 0 && g.y == 0 && g.width == screenSize.width && g.height == screenSize.height;
    }

    // Two thirds of the screen each way inside the manager's frame, the frame in the middle.
    bool windowed()
    {
        const WindowGeometry g = geometry();
        const Frame f = frameOf(game->windowName());
        const int width = screenSize.width * 2 / 3, height = screenSize.height * 2 / 3;
        const int outerWidth = g.width + f.left + f.right, outerHeight = g.height + f.top + f.bottom;
        const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
        return near(g.width, width) && near(g.height, height)
            && near(g.x - f.left, (screenSize.width - outerWidth) / 2)
            && near(g.y - f.top, (screenSize.height - outerHeight) / 2);
    }

    std::string describe()
    {
        const WindowGeometry g = geometry();
        const Frame f = frameOf(game->windowName());
        return std::to_string(g.width) + "x" + std::to_string(g.height) + " at " + std::to_string(g.x) + ","
            + std::to_string(g.y) + " in a frame of " + std::to_string(f.left) + "/" + std::to_string(f.right) + "/"
            + std::to_string(f.top) + "/" + std::to_string(f.bottom);
    }

    // Named in a window; in full screen as empty as it always was.
    bool rightlyNamed(bool inFull)
    {
        const Titles titles = titlesOf(game->windowName());
        return inFull ? titles.name == "" && (titles.netName == "" || titles.netName == "none")
                      : titles.name == "Loftline" && titles.netName == "Loftline";
    }

    // The window in the mode and named for it; the limit only a window that stays as it was
    // reaches.
    ::testing::AssertionResult inMode(bool inFull, const std::string& after)
    {
        if (waitFor([&] { return (inFull ? full() : windowed()) && rightlyNamed(inFull); }, 10s))
            return ::testing::AssertionSuccess();
        const Titles titles = titlesOf(game->windowName());
        return ::testing::AssertionFailure() << "after " << after << " the window is " << describe() << " named \""
                                             << titles.netName << "\" (_NET_WM_NAME), \"" << titles.name
                                             << "\" (WM_NAME), not " << (inFull ? "full screen" : "the framed, centred window");
    }

    ::testing::AssertionResult f11To(bool inFull)
    {
        if (!game->pressRead("F11"))
            return ::testing::AssertionFailure() << "F11 not read by the game";
        return inMode(inFull, "F11");
    }

    // openbox's own key: the game never hears of it.
    ::testing::AssertionResult managersKeyTo(bool inFull)
    {
        const std::size_t from = game->steps().size();
        game->press(Openbox::toggleKey);
        ::testing::AssertionResult result = inMode(inFull, "the window manager's key");
        if (game->steps().keyPressed("F11", from))
            return ::testing::AssertionFailure() << "the game read F11 itself: the window manager did not take its key";
        return result;
    }

    const WindowGeometry screenSize = screenGeometry();
    std::optional<Openbox> openbox;
    ScreenReader screen;
    std::optional<GameProcess> game;
};

class ManagedWindow : public UnderOpenbox, public testing::WithParamInterface<Where> {
protected:
    void SetUp() override { start(GetParam()); }
};

class ARunUnderOpenbox : public UnderOpenbox {
protected:
    void SetUp() override { start(Where::run); }

    bool paused() { return screen.pausedShown(geometry()); }
    bool rolling() { return roadMotionOverTicks(*game, screen) > rollingMotion; }

    // Paused, and the road standing still; the limit only a run that goes on reaches.
    ::testing::AssertionResult pausesFor(const std::string& what)
    {
        if (waitFor([&] { return paused() && roadMotionOverTicks(*game, screen) < 0.01; }, 10s))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the run did not pause for " << what;
    }

    // Back in the game, given time to hear of it, still paused; p takes it on.
    ::testing::AssertionResult waitsForPAfter(const std::string& what)
    {
        if (!game->waitForTicks(ticksPerSecond / 2))
            return ::testing::AssertionFailure() << "the game stopped ticking after " << what;
        if (!paused())
            return ::testing::AssertionFailure() << "the run went on by itself after " << what;
        if (!game->pressRead("p"))
            return ::testing::AssertionFailure() << "p not read after " << what;
        if (!waitFor([&] { return !paused() && rolling(); }, 10s))
            return ::testing::AssertionFailure() << "p did not take the run on after " << what;
        return ::testing::AssertionSuccess();
    }

    void activate(const std::string& window) { capture("xdotool windowactivate --sync " + window + " 2>/dev/null"); }
};

TEST_P(ManagedWindow, AToggleOfTheWindowManagersIsTakenAsThePlayersAndF11GoesOnFromIt)
{
    // Once, by the manager's own key, and F11 twice after it.
    ASSERT_TRUE(managersKeyTo(false));
    ASSERT_TRUE(f11To(true)) << "F11 after the manager took the window out of full screen";
    ASSERT_TRUE(f11To(false));

    // Three times, as fast as another program asks: the window ends where the last put it.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(askManagerToToggleFullScreen(game->windowName()));
    ASSERT_TRUE(inMode(true, "three toggles asked of the window manager"));
    ASSERT_TRUE(f11To(false)) << "F11 after the manager's three toggles";
    ASSERT_TRUE(f11To(true));

    // Where the game was, it still is: none of it paused a run or took one on.
    ASSERT_TRUE(game->waitForTicks(20));
    switch (GetParam()) {
    case Where::titleMenu:
        EXPECT_TRUE(waitFor([&] { return screen.menuShown(geometry()); }, 5s)) << "the title menu";
        break;
    case Where::run:
        EXPECT_FALSE(screen.pausedShown(geometry()));
        EXPECT_GT(roadMotionOverTicks(*game, screen), rollingMotion) << "the run rolls on";
        break;
    case Where::pausedRun:
        EXPECT_TRUE(screen.pausedShown(geometry())) << "the run still waits for p";
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Openbox, ManagedWindow,
    testing::Values(Where::titleMenu, Where::run, Where::pausedRun),
    [](const testing::TestParamInfo<Where>& info) { return nameOf(info.param); });

}

namespace {

TEST_F(ARunUnderOpenbox, PausesForAnotherWindowTakingTheFocusAltTabAndMinimisingButNotForAPopup)
{
    // A popup over a corner of the game, as a menu or a notification is: it takes no focus.
    OtherWindow popup(0, 0, 120, 90, true);
    ASSERT_NE(popup.id(), 0u);
    ASSERT_TRUE(game->waitForTicks(ticksPerSecond / 2));
    EXPECT_FALSE(paused()) << "a popup over the game";
    EXPECT_TRUE(rolling());
    popup.unmap();

    // A new window, which the window manager gives the focus, then Alt+Tab back to the game.
    OtherWindow other(0, 0, 160, 120);
    ASSERT_NE(other.id(), 0u);
    ASSERT_TRUE(pausesFor("a new window taking the focus"));
    game->press(Openbox::switchKey);
    ASSERT_TRUE(waitsForPAfter("Alt+Tab back to the game"));

    // Alt+Tab away and back.
    game->press(Openbox::switchKey);
    ASSERT_TRUE(pausesFor("Alt+Tab to the other window"));
    game->press(Openbox::switchKey);
    ASSERT_TRUE(waitsForPAfter("Alt+Tab back"));

    // Minimised, then brought back: the picture is off the screen meanwhile, so the game is
    // given a few ticks once it has read the window's unmapping, and the pause looked for
    // once the window is back.
    const std::size_t from = game->steps().size();
    capture("xdotool windowminimize --sync " + game->windowName() + " 2>/dev/null");
    ASSERT_TRUE(game->waitForSteps([&](const GameSteps& s) {
        for (std::size_t i = from; i < s.size(); ++i)
            if (s[i].kind == GameStep::XEvent && s[i].detail == UnmapNotify)
                return s.tickAfter(i, 3).has_value();
        return false;
    })) << "the game to read the window's unmapping";
    activate(game->windowName());
    ASSERT_TRUE(pausesFor("the window minimised"));
    ASSERT_TRUE(waitsForPAfter("the window brought back"));
}

}
