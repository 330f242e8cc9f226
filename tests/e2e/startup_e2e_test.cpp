#include "game_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

// Last: Xlib defines macros that clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

bool waitForFullScreen(GameProcess& game, const WindowGeometry& screen)
{
    for (int i = 0; i < 400; ++i) {
        WindowGeometry g = game.windowGeometry();
        if (g.width == screen.width && g.height == screen.height)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(Startup, OpensFullScreenAndEscapeQuitsSilently)
{
    GameProcess::Options options;
    options.noteLeaving = true;
    GameProcess game(options);
    ASSERT_TRUE(game.waitForWindow()) << game.startReport();
    WindowGeometry screen = screenGeometry();
    ASSERT_GT(screen.width, 0);
    EXPECT_TRUE(waitForFullScreen(game, screen)) << "the window to cover the screen within 20 s";
    // Without a window manager freeglut places the full-screen window itself and may leave
    // it one pixel off the corner; a desktop's window manager puts it at (0, 0).
    WindowGeometry g = game.windowGeometry();
    EXPECT_LE(g.x, 1);
    EXPECT_LE(g.y, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(game.running()) << "the title run goes on by itself";

    // Counted in the game's own steps from its reading the key; the wait for the process is
    // long, so that a slow exit is reported with its steps rather than as a kill.
    game.press("Escape");
    EXPECT_EQ(game.waitForExit(30000), 0) << "the game to exit at Escape";
    expectLeftInTheTickOf(game, "Escape");
    EXPECT_EQ(game.output(), "");
}

}

namespace {

// What a window manager sends when the player clicks the window's close button.
void askToClose(const std::string& windowId)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window window = std::stoul(windowId, nullptr, 16);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XCloseDisplay(display);
}

TEST(Startup, ClosingTheWindowEndsTheGame)
{
    GameProcess game;
    ASSERT_TRUE(game.waitForWindow()) << game.startReport();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    askToClose(game.windowName());
    EXPECT_EQ(game.waitForExit(10000), 0) << "the game to exit when asked to close";
    EXPECT_EQ(game.output(), "");
}

}

#include "screen_reader.h"

namespace {

bool waitForGeometry(GameProcess& game, const std::function<bool(const WindowGeometry&)>& wanted)
{
    return waitFor([&] { return wanted(game.windowGeometry()); }, std::chrono::seconds(10));
}

// F11 there and back, in the title menu and in a run: a window of two thirds of the screen
// in its middle, with the picture drawn to its size, then the whole screen again.
TEST(Startup, F11SwitchesToACentredWindowAndBack)
{
    GameProcess::Options options;
    options.env = {{"SDL_AUDIODRIVER", "dummy"}};
    GameProcess game(options);
    ASSERT_TRUE(game.waitForWindow()) << game.startReport();
    const WindowGeometry screen = screenGeometry();
    ASSERT_TRUE(waitForFullScreen(game, screen));
    ScreenReader reader;
    ASSERT_TRUE(waitFor([&] { return reader.menuShown(game.windowGeometry()); }, std::chrono::seconds(30)));

    const int width = screen.width * 2 / 3, height = screen.height * 2 / 3;
    auto windowed = [&](const WindowGeometry& g) {
        return std::abs(g.width - width) <= 1 && std::abs(g.height - height) <= 1
            && std::abs(g.x - (screen.width - width) / 2) <= 1 && std::abs(g.y - (screen.height - height) / 2) <= 1;
    };
    auto full = [&](const WindowGeometry& g) {
        return g.width == screen.width && g.height == screen.height && g.x <= 1 && g.y <= 1;
    };
    for (const char* mode : {"title menu", "run"}) {
        SCOPED_TRACE(mode);
        game.key("F11");
        EXPECT_TRUE(waitForGeometry(game, windowed)) << "the centred window";
        if (std::string(mode) == "title menu") {
            EXPECT_TRUE(waitFor([&] { return reader.menuShown(game.windowGeometry()); }, std::chrono::seconds(5)))
                << "the menu drawn where the window's own size puts it";
        }
        // The pointer stays in the middle of the screen, in the window, where the keys go.
        game.key("F11");
        EXPECT_TRUE(waitForGeometry(game, full)) << "full screen again";
        if (std::string(mode) == "title menu") {
            EXPECT_TRUE(waitFor([&] { return reader.menuShown(game.windowGeometry()); }, std::chrono::seconds(5)));
            game.key("Return");
            EXPECT_TRUE(waitFor([&] { return !reader.menuShown(game.windowGeometry()); }, std::chrono::seconds(5)));
        }
    }
    EXPECT_TRUE(game.running());
    game.key("Escape");
    EXPECT_EQ(game.waitForExit(10000), 0);
    EXPECT_EQ(game.output(), "");
}

}
