// The real game on an X server of its own, driven by real key events: a whole run into
// the table and the file, the table read back at the next start, and Help.
#include "game_process.h"
#include "held_ball.h"
#include "help_address.h"
#include "score_rows.h"
#include "screen_reader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        std::filesystem::create_directories(dir + "/data");
    }
    void TearDown() override { removeTree(dir); }

    GameProcess::Options options() const
    {
        GameProcess::Options o;
        o.workingDir = dir;
        o.env = {{"SDL_AUDIODRIVER", "dummy"}};
        // Its runs end by the countdown, on a clock running fast.
        useFastClock(o);
        return o;
    }

    // The title or game-over menu, with the marker on the given item.
    bool menuShown(GameProcess& game, int selected = 0) { return screen.menuShown(game.windowGeometry(), selected); }
    bool tableShown(GameProcess& game) { return screen.tableShown(game.windowGeometry()); }

    // Starts the game and plays one run to its end: the ramp holds the ball, and the
    // countdown runs out about ten seconds of game time after Play.
    HeldBall playOneRun(GameProcess& game)
    {
        HeldBall held;
        [&] {
            ASSERT_TRUE(game.waitForWindow()) << game.startReport();
            ASSERT_TRUE(waitFor([&] { return menuShown(game); }, 10s)) << "the title menu";
            game.key("Return");
            ASSERT_TRUE(waitFor([&] { return !menuShown(game); }, 10s)) << "the title menu to go at Play";
            held = holdTheBall(game, [&] { return tableShown(game); });
            ASSERT_TRUE(held.ended) << held.awaited << "; the table at the run's end";
        }();
        return held;
    }

    void keys(GameProcess& game, const std::string& name, int times)
    {
        for (int i = 0; i < times; ++i)
            game.key(name);
    }

    std::string scores() const { return readFile(dir + "/data/scores.dat"); }

    std::string dir;
    ScreenReader screen;
};

TEST_F(Menus, ARunEndsInTheTableAndTheSpelledInitialsAreSavedAndReadBack)
{
    // Below zero, so that any run enters; the next start must have read them to know.
    const std::vector<ScoreRow> seeded = {{"PAM", -5}, {"ROB", -10}, {"SUE", -15}, {"TED", -20}, {"UMA", -25}};
    writeFile(dir + "/data/scores.dat", scoreFileOf(seeded));

    long long first = -1;
    {
        GameProcess game(options());
        playOneRun(game);
        if (HasFatalFailure())
            return;
        // K is ten letters after A, E four; Y two before A, through Z.
        keys(game, "Down", 10);
        game.key("Right");
        keys(game, "Down", 4);
        game.key("Right");
        keys(game, "Up", 2);
        const std::optional<std::size_t> enter = confirmTheTable(game, screen);
        ASSERT_TRUE(enter);
        ASSERT_TRUE(expectSavedInTheStepsOf(game, *enter, [&] { return scoreOf(scores(), "KEY") >= 0; }))
            << "the table saved at Enter:\n" << scores();
        first = scoreRowsOf(scores()).at(0).score;
        ASSERT_GE(first, 0) << scores();
        EXPECT_EQ(scores(), scoreFileOf({{"KEY", first}, seeded[0], seeded[1], seeded[2], seeded[3]}));
        game.press("Escape");
        EXPECT_EQ(game.waitForExit(10000), 0) << "the game to exit at Escape";
        expectLeftInTheTickOf(game, "Escape");
        EXPECT_EQ(game.output(), "");
    }
    {
        GameProcess game(options());
        playOneRun(game);
        if (HasFatalFailure())
            return;
        game.key("Up");
        game.key("Right");
        keys(game, "Down", 4);
        game.key("Right");
        keys(game, "Down", 3);
        const std::optional<std::size_t> enter = confirmTheTable(game, screen);
        ASSERT_TRUE(enter);
        ASSERT_TRUE(expectSavedInTheStepsOf(game, *enter, [&] { return scoreOf(scores(), "ZED") >= 0; }))
            << "the table saved at Enter:\n" << scores();
        const long long second = scoreOf(scores(), "ZED");
        ASSERT_GE(second, 0) << scores();
        // Of two equal scores the older stands higher.
        std::vector<ScoreRow> expected = {{"KEY", first}, {"ZED", second}, seeded[0], seeded[1], seeded[2]};
        if (second > first)
            std::swap(expected[0], expected[1]);
        EXPECT_EQ(scores(), scoreFileOf(expected));
        game.press("Escape");
        EXPECT_EQ(game.waitForExit(10000), 0) << "the game to exit at Escape";
        expectLeftInTheTickOf(game, "Escape");
        EXPECT_EQ(game.output(), "");
    }
}

// The way the test above ends its runs, played over and over: LOFTLINE_HELD_BALL_RUNS=50
// plays fifty runs, each in a fresh game, and counts those that did not end in the table.
TEST_F(Menus, TheHeldBallEndsEveryRunInTheTable)
{
    const char* asked = std::getenv("LOFTLINE_HELD_BALL_RUNS");
    const int runs = asked ? std::atoi(asked) : 0;
    if (runs <= 0)
        GTEST_SKIP() << "set LOFTLINE_HELD_BALL_RUNS to the number of runs to play";
    int failed = 0, mostThrows = 0;
    std::chrono::milliseconds longest{0};
    for (int run = 1; run <= runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        GameProcess game(options());
        const HeldBall held = playOneRun(game);
        failed += !held.ended;
        mostThrows = std::max(mostThrows, held.throws);
        longest = std::max(longest, held.took);
        std::printf("run %d: %s after %d throws, %lld ms from the first\n", run, held.ended ? "ended" : "FAILED",
            held.throws, static_cast<long long>(held.took.count()));
        game.key("Escape");
        EXPECT_EQ(game.waitForExit(10000), 0) << "the game to exit at Escape";
    }
    std::printf("%d runs, %d failed; at most %d throws and %lld ms in one run\n", runs, failed, mostThrows,
        static_cast<long long>(longest.count()));
    EXPECT_EQ(failed, 0);
}

// Stands in for the desktop's opener: records how it was called, then stays, as a browser
// in the foreground would.
constexpr char standIn[] = R"sh(#!/bin/sh
printf '%s\n' "$#" "$@" > "$RECORD_DIR/args.$$"
mv "$RECORD_DIR/args.$$" "$RECORD_DIR/call.$$"
exec sleep 30
)sh";

std::vector<int> childrenOf(pid_t parent)
{
    std::vector<int> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("PPid:", 0) == 0 && std::stoi(line.substr(5)) == parent)
                children.push_back(std::stoi(entry.path().filename().string()));
    }
    return children;
}

TEST_F(Menus, HelpHandsTheAddressToTheOpenerOnceAndTheGameGoesOn)
{
    std::filesystem::create_directories(dir + "/bin");
    std::filesystem::create_directories(dir + "/calls");
    writeFile(dir + "/bin/xdg-open", standIn);
    chmod((dir + "/bin/xdg-open").c_str(), 0755);
    GameProcess::Options o = options();
    const char* path = std::getenv("PATH");
    o.env.push_back({"PATH", dir + "/bin:" + (path ? path : "/usr/bin:/bin")});
    o.env.push_back({"RECORD_DIR", dir + "/calls"});

    GameProcess game(o);
    ASSERT_TRUE(game.waitForWindow()) << game.startReport();
    ASSERT_TRUE(waitFor([&] { return menuShown(game); }, 10s)) << "the title menu";
    game.key("Down");
    const std::optional<std::size_t> help = game.pressRead("Return");
    ASSERT_TRUE(help) << "Enter on Help read by the game";

    std::vector<std::string> calls;
    waitFor([&] {
        calls.clear();
        // Only calls written whole: the stand-in writes args.PID, then renames it.
        for (const auto& entry : std::filesystem::directory_iterator(dir + "/calls"))
            if (entry.path().filename().string().rfind("call.", 0) == 0)
                calls.push_back(entry.path().filename().string());
        return !calls.empty();
    }, 10s);
    ASSERT_EQ(calls.size(), 1u);
    // Started from a folder of its own, the game in the build folder finds the checkout's
    // page from where it lies; a web address set when building wins.
    const std::string call = readFile(dir + "/calls/" + calls[0]);
    const std::string published = LOFTLINE_HELP_PAGE_ADDRESS;
    if (!published.empty()) {
        EXPECT_EQ(call, "1\n" + published + "\n");
    } else {
        const std::string page = std::filesystem::canonical(LOFTLINE_SOURCE_DIR "/docs/help/index.html");
        ASSERT_EQ(call.rfind("1\n", 0), 0u) << call;
        const std::string address = call.substr(2, call.size() - 3);
        EXPECT_TRUE(plainAddress(address)) << address;
        EXPECT_EQ(pathOfFileAddress(address), page) << address;
        EXPECT_EQ(titleOf(readFile(page)).rfind("Loftline", 0), 0u) << page;
    }
    const pid_t opener = std::stoi(calls[0].substr(calls[0].find('.') + 1));

    // From Enter on Help and for half a second of ticks after the opener was called, the
    // game drew its menu at its pace, still on Help. The opener is still there, and the game
    // neither waits for it nor keeps a child: the go-between that started it is gone once
    // the game has gone on from Enter.
    ASSERT_TRUE(game.waitForTicks(30));
    const GameSteps steps = game.steps();
    expectDrawnEveryTick(steps, *help, steps.size(), "from Enter on Help", 30, longestMenuStepWait);
    EXPECT_EQ(kill(opener, 0), 0);
    EXPECT_TRUE(game.running());
    EXPECT_EQ(childrenOf(game.id()), std::vector<int>{});
    EXPECT_TRUE(menuShown(game, 1)) << "still in the title menu, on Help";

    game.key("Down");
    game.press("Return");
    EXPECT_EQ(game.waitForExit(10000), 0) << "the game to exit at Quit";
    expectLeftInTheTickOf(game, "Return");
    EXPECT_EQ(game.output(), "");
    kill(opener, SIGTERM);
}

}
