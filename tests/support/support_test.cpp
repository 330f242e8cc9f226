// The helpers the other tests stand on: a temporary folder goes on every way out, a body
// acts as the player (nobody, as root), an X server that will not start says why, and the
// moment a game leaves is its own.
#include "game_process.h"
#include "private_display.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(TemporaryFolder, GoesWithEverythingInItEvenWhatATestLockedAway)
{
    std::string path;
    {
        TemporaryFolder folder;
        path = folder.path;
        ASSERT_FALSE(path.empty());
        fs::create_directories(path + "/locked/inner");
        writeFile(path + "/locked/inner/file", "bytes");
        ASSERT_EQ(chmod((path + "/locked/inner").c_str(), 0), 0);
        ASSERT_EQ(chmod((path + "/locked").c_str(), 0500), 0);
        EXPECT_EQ(readFile(path + "/missing"), "");
        EXPECT_EQ(namesIn(path), std::vector<std::string>{"locked"});
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(TestPlayer, IsAnotherUserOnlyForRoot)
{
    const std::optional<TestPlayer> player = testPlayer();
    if (geteuid() == 0 && !player)
        GTEST_SKIP() << "root, and no user nobody to act as";
    ASSERT_TRUE(player);
    EXPECT_EQ(player->switched, geteuid() == 0);
    EXPECT_EQ(player->switched, player->uid != geteuid());
    // The body runs as the player and its answer comes back.
    const uid_t wanted = player->uid;
    EXPECT_EQ(runAsPlayer([wanted] { return geteuid() == wanted && getuid() == wanted ? 7 : 1; }), 7);
}

TEST(TestPlayer, ACheckedBodyRunsAsThePlayer)
{
    if (geteuid() == 0 && !testPlayer())
        GTEST_SKIP() << "root, and no user nobody to act as";
    runAsPlayerChecked([] { EXPECT_NE(geteuid(), 0u) << "the player is not root"; });
}

// A link given to the player is the link's, not its target's; a command line for another
// user runs as that user with no group of root's.
TEST(TestPlayer, IsGivenPathsAndRunsCommands)
{
    const std::optional<TestPlayer> player = testPlayer();
    if (!player)
        GTEST_SKIP() << "root, and no user nobody to act as";
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string file = folder.path + "/file", link = folder.path + "/link";
    writeFile(file, "bytes");
    fs::create_symlink(file, link);
    ASSERT_TRUE(giveToPlayer(link));
    struct stat info {};
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, player->uid);
    EXPECT_EQ(info.st_gid, player->gid);
    ASSERT_EQ(lstat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, geteuid()) << "the link's target stays this user's";
    if (!player->switched)
        return;
    std::string line;
    for (const std::string& word : commandAsPlayer(*player, "/usr/bin/id"))
        line += word + " ";
    EXPECT_EQ(capture(line + "-u"), std::to_string(player->uid) + "\n");
    EXPECT_EQ(capture(line + "-G"), std::to_string(player->gid) + "\n");
}

// An Xvfb on the path that prints and gives up, as one that finds no free display does.
TEST(PrivateDisplay, AServerThatWillNotStartIsTriedAgainAndSaysWhy)
{
    TemporaryFolder bin;
    writeFile(bin.path + "/Xvfb", "#!/bin/sh\necho \"try $$: no screens found\" >&2\nexit 1\n");
    ASSERT_EQ(chmod((bin.path + "/Xvfb").c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    setenv("PATH", (bin.path + ":" + saved).c_str(), 1);
    const char* before = std::getenv("DISPLAY");
    const std::string display = before ? before : "";
    {
        PrivateDisplay x(64, 64);
        EXPECT_EQ(x.name(), "");
        EXPECT_NE(x.failure().find("3 of 3 tries"), std::string::npos) << x.failure();
        EXPECT_NE(x.failure().find("no screens found"), std::string::npos) << x.failure();
        EXPECT_EQ(PrivateDisplay::current(), nullptr);
    }
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "", display);
}

TEST(PrivateDisplay, IsDisplayForItsScopeAndSaysWhenItsServerHasGone)
{
    const char* before = std::getenv("DISPLAY");
    const std::string display = before ? before : "";
    {
        PrivateDisplay x(64, 64);
        ASSERT_FALSE(x.name().empty()) << x.failure();
        EXPECT_EQ(std::getenv("DISPLAY"), x.name());
        EXPECT_EQ(x.failure(), "");
        EXPECT_EQ(PrivateDisplay::current(), &x);
        EXPECT_NE(startFailure("", &x).find("runs"), std::string::npos);
        x.stopServer(SIGKILL);
        EXPECT_NE(x.failure().find("has stopped"), std::string::npos) << x.failure();
        EXPECT_NE(startFailure("no display\n", &x).find("no display"), std::string::npos);
    }
    EXPECT_EQ(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "", display);
    EXPECT_EQ(PrivateDisplay::current(), nullptr);
}

// What a child leaves through (a fork that calls _exit when its exec fails, a program it
// starts) is not the moment the game leaves: a shell standing in for the game (a copy named as
// the game is) forks, starts programs that end at once, and leaves a while after.
TEST(GameProcess, NotesOnlyTheGamesOwnLeaving)
{
    constexpr int lingerMillis = 300;
    TemporaryFolder folder;
    const std::string standIn = folder.path + "/loftline";
    fs::copy_file("/bin/sh", standIn);
    fs::permissions(standIn, fs::perms::owner_all);
    GameProcess::Options options;
    options.program = standIn;
    options.args = {"-c", "/bin/true; (exit 4); /bin/sh -c 'exit 3' & wait; sleep "
        + std::to_string(lingerMillis / 1000.0) + "; exit 0"};
    const auto started = std::chrono::steady_clock::now();
    GameProcess game(options);
    EXPECT_EQ(game.waitForExit(10000), 0);
    const GameSteps steps = game.steps();
    EXPECT_EQ(steps.count(GameStep::ExitCalled) + steps.count(GameStep::QuickExitCalled), 1)
        << "one leaving noted, the stand-in's own:\n" << steps.around(0, 0, 20);
    // The shell leaves through exit or _exit, by its build.
    std::optional<std::size_t> leaving = steps.next(GameStep::ExitCalled);
    if (!leaving)
        leaving = steps.next(GameStep::QuickExitCalled);
    ASSERT_TRUE(leaving);
    EXPECT_EQ(steps[*leaving].detail, 0) << "with the stand-in's status";
    EXPECT_GE(steps[*leaving].at - started, std::chrono::milliseconds(lingerMillis));
}
}
