// The real game, as a player who may not read their own score file: the table shows empty,
// a whole run ends in it, Enter saves, and the file the game could not read is still there
// byte for byte and mode for mode, with nothing else made beside it.
#include "game_process.h"
#include "hardening.h"
#include "held_ball.h"
#include "private_display.h"
#include "screen_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifndef LOFTLINE_BINARY
#error "LOFTLINE_BINARY must name the game binary"
#endif

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Five records the player cannot see: whatever the game saves must not replace them.
const std::string hiddenTable = "MAX\n412\nJOA\n365\nZOE\n290\nAAA\n244\nKIT\n178\n";

// No rights at all, and the right to write without the right to read: neither table was
// ever shown, so neither may be replaced.
class UnreadTable : public testing::TestWithParam<mode_t> {};

TEST_P(UnreadTable, ARunSavedOverAFileThePlayerCannotReadLeavesItAsItWas)
{
    const mode_t mode = GetParam();
    PrivateDisplay display(playScreenWidth, playScreenHeight);
    ASSERT_FALSE(display.name().empty()) << "an X server of the test's own";
    // As root every file is readable: the game then runs as "nobody", as a player would.
    const std::optional<TestPlayer> player = testPlayer();
    ASSERT_TRUE(player) << "a user \"nobody\" to play as";

    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string data = dir + "/data";
    const std::string scores = data + "/scores.dat";
    fs::create_directories(data);
    writeFile(scores, hiddenTable);
    ASSERT_TRUE(giveToPlayer(dir));
    ASSERT_TRUE(giveToPlayer(data));
    ASSERT_TRUE(giveToPlayer(scores));
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(scores.c_str(), mode), 0);
    struct stat before {};
    ASSERT_EQ(lstat(scores.c_str(), &before), 0);

    GameProcess::Options options;
    options.workingDir = dir;
    options.env = {{"SDL_AUDIODRIVER", "dummy"}};
    // The real clock, as a player has it: one of the few whole runs that keep it. On a clock
    // three times as fast, a busy machine's stall of two thirds of a second was the two
    // seconds of game time after which the game pauses a run, and these runs paused.
    // Nobody may not enter the checkout (a clone in root's home): the game is copied out.
    std::optional<ReachableCopy> game;
    if (player->switched) {
        game.emplace(LOFTLINE_BINARY);
        ASSERT_FALSE(game->program.empty()) << "a copy of the game under /tmp";
        const std::vector<std::string> command = commandAsPlayer(*player, game->program);
        options.program = command.front();
        options.args.assign(command.begin() + 1, command.end());
    }
    {
        GameProcess game(options);
        ScreenReader screen;
        ASSERT_TRUE(game.waitForWindow()) << game.output();
        ASSERT_TRUE(waitFor([&] { return screen.menuShown(game.windowGeometry()); }, 10s)) << "the title menu";
        game.key("Return");
        ASSERT_TRUE(waitFor([&] { return !screen.menuShown(game.windowGeometry()); }, 10s))
            << "the title menu to go at Play";
        const HeldBall held = holdTheBall(game, [&] { return screen.tableShown(game.windowGeometry()); });
        ASSERT_TRUE(held.ended) << held.awaited << "; the screen shows"
                                << (screen.pausedShown(game.windowGeometry()) ? " Paused" : "")
                                << (screen.menuShown(game.windowGeometry()) ? " a menu" : "") << "\n"
                                << game.output();
        // Enter confirms the table; the game-over menu follows at once, and the save, which
        // must leave the file alone, is waited for on the way out.
        const std::optional<std::size_t> enter = confirmTheTable(game, screen);
        ASSERT_TRUE(enter);
        game.press("Escape");
        EXPECT_EQ(game.waitForExit(10000), 0);
        expectLeftInTheTickOf(game, "Escape");
        EXPECT_EQ(game.steps().count(GameStep::FileNamed, *enter), 0) << "a file named in the score file's place";
        EXPECT_EQ(game.output(), "");
    }

    // The same file, untouched: its mode, owner and inode, then its bytes. A player who is
    // not root reads them only once the game has gone and the right to read is given back.
    struct stat after {};
    ASSERT_EQ(lstat(scores.c_str(), &after), 0);
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ(after.st_mode & 07777, mode) << "the file's mode";
    EXPECT_EQ(after.st_uid, player->uid);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    if (!player->switched) {
        ASSERT_EQ(chmod(scores.c_str(), mode | S_IRUSR), 0);
    }
    EXPECT_EQ(readFile(scores), hiddenTable);
    // The shipped sounds are linked in by the harness; nothing else may appear.
    EXPECT_EQ(namesIn(data), (std::vector<std::string>{"scores.dat", "sound"}));
    removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Modes, UnreadTable, testing::Values(mode_t{0}, mode_t{0200}),
    [](const testing::TestParamInfo<mode_t>& info) { return info.param ? "writeOnly" : "noRights"; });

}
