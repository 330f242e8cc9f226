#include "game_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
