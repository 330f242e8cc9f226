#include "game_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

// Last: Xlib defines macros that clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

bool waitForFullScreen(GameProcess& game, const WindowGeometry& screen)
{
    for (int i = 0; i < 100; ++i) {
        WindowGeometry g = game.windowGeometry();
        if (g.width == screen.width && g.height == screen.height)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(Startup, OpensFullScreenAndEscapeQuitsSilently)
{
    GameProcess game;
    ASSERT_TRUE(game.waitForWindow()) << game.output();
    WindowGeometry screen = screenGeometry();
    ASSERT_GT(screen.width, 0);
    EXPECT_TRUE(waitForFullScreen(game, screen));
    // Without a window manager freeglut places the full-screen window itself and may leave
    // it one pixel off the corner; a desktop's window manager puts it at (0, 0).
    WindowGeometry g = game.windowGeometry();
    EXPECT_LE(g.x, 1);
    EXPECT_LE(g.y, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(game.running()) << "the title run goes on by itself";

    auto pressed = std::chrono::steady_clock::now();
    game.key("Escape");
    EXPECT_EQ(game.waitForExit(1000), 0);
    auto took = std::chrono::steady_clock::now() - pressed;
    EXPECT_LT(took, std::chrono::seconds(1));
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
    ASSERT_TRUE(game.waitForWindow()) << game.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    askToClose(game.windowName());
    EXPECT_EQ(game.waitForExit(2000), 0);
    EXPECT_EQ(game.output(), "");
}

}
