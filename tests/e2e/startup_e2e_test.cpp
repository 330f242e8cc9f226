// The real game's start: its window over the whole screen, the title run going on by itself,
// and Escape ending it at once, silent.
#include "e2e_steps.h"
#include "game_process.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(Startup, OpensFullScreenAndEscapeQuitsSilently)
{
    GameProcess game;
    ASSERT_TRUE(game.waitForWindow()) << game.startReport();
    const WindowGeometry screen = screenGeometry();
    ASSERT_GT(screen.width, 0);
    EXPECT_TRUE(waitFor(
        [&] {
            const WindowGeometry g = game.windowGeometry();
            return g.width == screen.width && g.height == screen.height;
        },
        std::chrono::seconds(20)))
        << "the window to cover the screen within 20 s";
    // Without a window manager freeglut places the full-screen window itself and may leave
    // it one pixel off the corner; a desktop's window manager puts it at (0, 0).
    const WindowGeometry g = game.windowGeometry();
    EXPECT_LE(g.x, 1);
    EXPECT_LE(g.y, 1);
    ASSERT_TRUE(game.waitForTicks(30));
    ASSERT_TRUE(game.running()) << "the title run goes on by itself";

    // Counted in the game's own steps from its reading the key.
    quitWithEscape(game);
}

}
