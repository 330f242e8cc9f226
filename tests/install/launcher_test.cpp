// The installed game started the way a desktop starts it: through the launcher, from a
// working directory that has nothing to do with the game, with the player's data folder
// somewhere of its own.
#include "run_program.h"

#include "game_process.h"
#include "held_ball.h"
#include "score_rows.h"
#include "screen_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string packageLauncher = packageRoot + "/usr/games/loftline";
const std::string prefixLauncher = installPrefix + "/bin/loftline";

// What the launcher finds in the player's data/ before it starts the game.
struct Before {
    const char* name;
    std::function<void(const std::string& data)> make;
    bool linkedToInstall;  // afterwards data/sound is a link to the installed sounds
};

void PrintTo(const Before& c, std::ostream* os)
{
    *os << c.name;
}

class PlayersFolderTest : public testing::TestWithParam<Before> {};

TEST_P(PlayersFolderTest, SoundsAreLinkedUnlessThePlayerMadeTheirOwn)
{
    const Before& c = GetParam();
    TemporaryFolder tmp;
    // Spaces, quotes and a command substitution: all of it must stay a name.
    const std::string base = tmp.path + "/it's a \"data\" $(touch pwned) folder";
    const std::string data = base + "/loftline/data";
    fs::create_directories(tmp.path + "/elsewhere");
    if (c.make) {
        fs::create_directories(data);
        c.make(data);
    }

    // No display: the game starts, says so and ends, and the folder is what is left to see.
    Finished run = runProgram({prefixLauncher}, tmp.path + "/elsewhere",
        {{"XDG_DATA_HOME", base}, {"HOME", tmp.path + "/home"}, {"-DISPLAY", ""}});
    EXPECT_NE(run.output.find("failed to open display"), std::string::npos) << run.output;
    EXPECT_NE(run.status, 0);

    const fs::path sound = data + "/sound";
    if (c.linkedToInstall) {
        ASSERT_TRUE(fs::is_symlink(sound));
        EXPECT_EQ(fs::read_symlink(sound), fs::canonical(installPrefix + "/share/loftline/sound"));
        EXPECT_TRUE(fs::exists(sound / "d-b-imdi.it"));
    } else {
        EXPECT_FALSE(fs::is_symlink(sound));
        EXPECT_EQ(readFile(sound.string() + (fs::is_directory(sound) ? "/mine.wav" : "")), "mine");
    }
    EXPECT_FALSE(fs::exists(data + "/scores.dat"));
    EXPECT_FALSE(fs::exists(tmp.path + "/home"));
    EXPECT_TRUE(fs::is_empty(tmp.path + "/elsewhere"));
    for (const auto& entry : fs::recursive_directory_iterator(tmp.path))
        EXPECT_NE(entry.path().filename(), "pwned");
}

INSTANTIATE_TEST_SUITE_P(Launcher, PlayersFolderTest,
    testing::Values(Before{"nothingYet", nullptr, true},
        Before{"emptyData", [](const std::string&) {}, true},
        // Left from an install elsewhere, or one that moved.
        Before{"staleLink", [](const std::string& data) { fs::create_directory_symlink("/nowhere/sound", data + "/sound"); },
            true},
        Before{"playersOwnFolder",
            [](const std::string& data) {
                fs::create_directory(data + "/sound");
                writeFile(data + "/sound/mine.wav", "mine");
            },
            false},
        Before{"playersOwnFile", [](const std::string& data) { writeFile(data + "/sound", "mine"); }, false}),
    [](const testing::TestParamInfo<Before>& info) { return std::string(info.param.name); });

TEST(Launcher, IgnoresARelativeDataHomeAndNeedsSomewhereForTheScores)
{
    TemporaryFolder tmp;
    fs::create_directories(tmp.path + "/elsewhere");
    Finished run = runProgram({prefixLauncher}, tmp.path + "/elsewhere",
        {{"XDG_DATA_HOME", "relative"}, {"HOME", tmp.path + "/home"}, {"-DISPLAY", ""}});
    EXPECT_NE(run.output.find("failed to open display"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_symlink(tmp.path + "/home/.local/share/loftline/data/sound"));
    EXPECT_TRUE(fs::is_empty(tmp.path + "/elsewhere"));

    Finished homeless = runProgram({prefixLauncher}, tmp.path + "/elsewhere",
        {{"-XDG_DATA_HOME", ""}, {"-HOME", ""}, {"-DISPLAY", ""}});
    EXPECT_EQ(homeless.status, 1);
    EXPECT_EQ(homeless.output, "loftline: neither HOME nor XDG_DATA_HOME is set; no place for the scores\n");
    EXPECT_TRUE(fs::is_empty(tmp.path + "/elsewhere"));
}

class FromThePackage : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(tmp.path + "/elsewhere");
        fs::create_directories(tmp.path + "/share");
    }

    // With the sound recorded into that file, or on SDL's dummy driver.
    GameProcess::Options options(const std::string& audio = "") const
    {
        GameProcess::Options o;
        o.program = packageLauncher;
        o.workingDir = tmp.path + "/elsewhere";
        o.withSound = false;
        o.env = {{"XDG_DATA_HOME", tmp.path + "/share"}};
        if (audio.empty())
            o.env.push_back({"SDL_AUDIODRIVER", "dummy"});
        else
            o.env.insert(o.env.end(), {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", tmp.path + "/" + audio}});
        return o;
    }

    std::string scoreFile() const { return tmp.path + "/share/loftline/data/scores.dat"; }

    // From the title to the table: the ramp thrown onto the ball holds it, and the
    // countdown runs out about ten seconds after Play.
    void playToTheTable(GameProcess& game)
    {
        ASSERT_TRUE(game.waitForWindow()) << game.startReport();
        ASSERT_TRUE(waitFor([&] { return screen.menuShown(game.windowGeometry()); }, 10s)) << "the title";
        game.key("Return");
        ASSERT_TRUE(waitFor([&] { return !screen.menuShown(game.windowGeometry()); }, 10s)) << "Play";
        const HeldBall held = holdTheBall(game, [&] { return screen.tableShown(game.windowGeometry()); });
        ASSERT_TRUE(held.ended) << held.awaited << "; the table at the run's end";
    }

    TemporaryFolder tmp;
    ScreenReader screen;
};

TEST_F(FromThePackage, ARunIsPlayedWithMusicSavedForThePlayerAndReadBack)
{
    // An older table, below zero so that any run enters; the launcher keeps it.
    const std::vector<ScoreRow> older = {{"PAM", -5}, {"ROB", -10}, {"SUE", -15}, {"TED", -20}, {"UMA", -25}};
    fs::create_directories(tmp.path + "/share/loftline/data");
    writeFile(scoreFile(), scoreFileOf(older));

    long long first = -1;
    {
        GameProcess game(options("first.raw"));
        playToTheTable(game);
        if (HasFatalFailure())
            return;
        game.key("Return");
        ASSERT_TRUE(waitFor([&] { return readFile(scoreFile()) != scoreFileOf(older); }, savePatience));
        first = scoreOf(readFile(scoreFile()), "AAA");
        ASSERT_GE(first, 0) << readFile(scoreFile());
        EXPECT_EQ(readFile(scoreFile()), scoreFileOf({{"AAA", first}, older[0], older[1], older[2], older[3]}));
        EXPECT_TRUE(waitFor([&] { return screen.menuShown(game.windowGeometry()); }, 10s)) << "game over";
        game.key("Escape");
        EXPECT_EQ(game.waitForExit(10000), 0);
        EXPECT_EQ(game.output(), "");
    }
    const std::string music = readFile(tmp.path + "/first.raw");
    EXPECT_GT(music.size(), 44100u * 2 * 2 * 5) << "five seconds and more were mixed";
    EXPECT_GT(rms(music.substr(0, 44100 * 2 * 2 * 5)), 0.02) << "the music plays from the start";

    {
        GameProcess game(options("second.raw"));
        playToTheTable(game);
        if (HasFatalFailure())
            return;
        game.key("Down");
        game.key("Return");
        const std::string before = scoreFileOf({{"AAA", first}, older[0], older[1], older[2], older[3]});
        ASSERT_TRUE(waitFor([&] { return readFile(scoreFile()) != before; }, savePatience));
        const long long second = scoreOf(readFile(scoreFile()), "BAA");
        ASSERT_GE(second, 0) << readFile(scoreFile());
        // Of two equal scores the older stands higher.
        std::vector<ScoreRow> expected = {{"AAA", first}, {"BAA", second}, older[0], older[1], older[2]};
        if (second > first)
            std::swap(expected[0], expected[1]);
        EXPECT_EQ(readFile(scoreFile()), scoreFileOf(expected));
        game.key("Escape");
        EXPECT_EQ(game.waitForExit(10000), 0);
    }
    // Nothing of the game's where it was started.
    EXPECT_EQ(fs::directory_iterator(tmp.path + "/elsewhere/data"), fs::directory_iterator());
}

TEST_F(FromThePackage, TheWindowNamesItsClassItsProcessAndItsIcon)
{
    GameProcess game(options());
    ASSERT_TRUE(game.waitForWindow()) << game.startReport();
    const std::string props = capture("xprop -id " + game.windowName() + " WM_CLASS _NET_WM_PID WM_NAME _NET_WM_ICON");
    EXPECT_NE(props.find("WM_CLASS(STRING) = \"loftline\", \"Loftline\"\n"), std::string::npos) << props;
    // The launcher hands its process over to the game.
    EXPECT_NE(props.find("_NET_WM_PID(CARDINAL) = " + std::to_string(game.id()) + "\n"), std::string::npos) << props;
    EXPECT_NE(props.find("WM_NAME(STRING) = \n"), std::string::npos) << "the title stays empty: " << props;
    for (const char* size : {"16 x 16", "32 x 32", "64 x 64"})
        EXPECT_NE(props.find(std::string("Icon (") + size + "):"), std::string::npos) << size;

    const std::string entry = readFile(packageRoot + "/usr/share/applications/io.github.loftline.loftline.desktop");
    EXPECT_NE(entry.find("\nStartupWMClass=Loftline\n"), std::string::npos) << entry;
    // Keys reach the game once it is full screen under the pointer.
    EXPECT_TRUE(waitFor([&] { return screen.menuShown(game.windowGeometry()); }, 10s));
    game.key("Escape");
    EXPECT_EQ(game.waitForExit(10000), 0);
}

}
