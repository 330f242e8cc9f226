// The real game saving its table while the folder changes under it: a link planted in the
// score file's place while a run is played leaves the file it names byte for byte, and two
// games in the same folder, each on an X server of its own, that confirm their tables at
// nearly the same moment both keep their entries.
#include "game_process.h"
#include "held_ball.h"
#include "score_rows.h"
#include "screen_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef LOFTLINE_SOURCE_DIR
#error "LOFTLINE_SOURCE_DIR must name the repository"
#endif

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Rows every run beats: a run held under the ramp scores 0, and it still enters.
const std::string lowTable = "ONE\n-1\nTWO\n-2\nTHR\n-3\nFOU\n-4\nFIV\n-5\n";

// As another program's save: a whole file renamed into place.
void replaceWhole(const std::string& path, const std::string& bytes)
{
    writeFile(path + ".part", bytes);
    fs::rename(path + ".part", path);
}

// From the title or game-over menu: Play, a run held under the ramp until the table shows,
// and the new entry's first letter moved on by `downs`. Empty, or what did not happen.
std::string playToTheTable(GameProcess& game, ScreenReader& screen, int downs)
{
    game.key("Return");
    if (!waitFor([&] { return !screen.menuShown(game.windowGeometry()); }, 10s))
        return "the menu to go at Play";
    const HeldBall held = holdTheBall(game, [&] { return screen.tableShown(game.windowGeometry()); });
    if (!held.ended)
        return held.awaited;
    for (int i = 0; i < downs; ++i)
        game.key("Down");
    return {};
}

struct PlantCase {
    const char* name;
    bool fileAtStart;  // a table at start-up, or no file at all
};

void PrintTo(const PlantCase& c, std::ostream* out)
{
    *out << c.name;
}

class PlantedLink : public testing::TestWithParam<PlantCase> {};

// While a run is played, the score file's place gets a link to another of the player's
// files. Enter saves nothing there: the file the link names is as it was, byte for byte and
// mode for mode, the link stays, and the game goes on to its menu and ends with 0.
TEST_P(PlantedLink, TheSaveLeavesTheLinkedFileAsItWas)
{
    const PlantCase c = GetParam();
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string data = dir + "/data";
    const std::string scores = data + "/scores.dat";
    const std::string notes = dir + "/notes.txt";
    const std::string notesBytes = "My own notes: not a score table.\n";
    fs::create_directories(data);
    if (c.fileAtStart)
        writeFile(scores, lowTable);
    writeFile(notes, notesBytes);
    ASSERT_EQ(chmod(notes.c_str(), 0640), 0);

    GameProcess::Options options;
    options.workingDir = dir;
    options.env = {{"SDL_AUDIODRIVER", "dummy"}};
    {
        GameProcess game(options);
        ScreenReader screen;
        ASSERT_TRUE(game.waitForWindow()) << game.output();
        ASSERT_TRUE(waitFor([&] { return screen.menuShown(game.windowGeometry()); }, 10s)) << "the title menu";
        const std::string missed = playToTheTable(game, screen, 1);
        ASSERT_EQ(missed, "") << "waited for " << missed;
        fs::remove(scores);
        fs::create_symlink("../notes.txt", scores);
        game.key("Return");
        ASSERT_TRUE(waitFor([&] { return screen.menuShown(game.windowGeometry()); }, 10s))
            << "the game-over menu after Enter";
        game.press("Escape");
        EXPECT_EQ(game.waitForExit(10000), 0);
        EXPECT_EQ(game.output(), "");
    }
    EXPECT_EQ(readFile(notes), notesBytes);
    struct stat info {};
    ASSERT_EQ(lstat(notes.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ASSERT_TRUE(fs::is_symlink(scores));
    EXPECT_EQ(fs::read_symlink(scores), "../notes.txt");
    EXPECT_EQ(namesIn(data), (std::vector<std::string>{"scores.dat", "sound"}));
    removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedLink,
    testing::Values(PlantCase{"overAFileReadAtStartUp", true}, PlantCase{"whereThereWasNoFile", false}),
    [](const testing::TestParamInfo<PlantCase>& info) { return std::string(info.param.name); });

// An X server of the test's own, on a free display, stopped at the end of the scope.
class PrivateServer {
public:
    PrivateServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 1);
            dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            // A small screen: two games drawn in software share two cores.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
                "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        pollfd ready{fds[0], POLLIN, 0};
        char text[16] = {};
        if (pid > 0 && poll(&ready, 1, 20000) == 1 && read(fds[0], text, sizeof text - 1) > 0)
            display = ":" + std::to_string(std::atoi(text));
        close(fds[0]);
    }
    ~PrivateServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    std::string display;  // empty if the server did not start

private:
    pid_t pid = -1;
};

// One game in a process of the test's own, on its own X server, doing what it is told
// over a pipe: 'p' a run to the table, 's' confirm it, 'q' quit ('x': stop the game
// without a word). Each answer is a line, empty when done, otherwise what went wrong.
class Player {
public:
    Player(const std::string& display, const std::string& dir, int downs)
    {
        int commands[2], answers[2];
        if (pipe(commands) != 0 || pipe(answers) != 0)
            return;
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            close(commands[1]);
            close(answers[0]);
            run(display, dir, downs, commands[0], answers[1]);
            _exit(0);
        }
        close(commands[0]);
        close(answers[1]);
        to = commands[1];
        from = answers[0];
    }
    // Done or not, the game goes with its player.
    ~Player()
    {
        if (to >= 0) {
            const char stop = 'x';
            // A player that has quit reads no more.
            if (write(to, &stop, 1) < 0) {
            }
            close(to);
        }
        if (from >= 0)
            close(from);
        for (int waited = 0; pid > 0 && waited < 15000; waited += 50) {
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                return;
            usleep(50 * 1000);
        }
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void send(char command) const
    {
        if (write(to, &command, 1) != 1)
            std::perror("player");
    }
    // The answer to the last command, or a word on the silence.
    std::string answer(std::chrono::seconds patience = 120s) const
    {
        std::string line;
        pollfd ready{from, POLLIN, 0};
        char c = 0;
        while (poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(patience).count())) == 1
            && read(from, &c, 1) == 1) {
            if (c == '\n')
                return line;
            line += c;
        }
        return "no answer from the player (" + line + ")";
    }

private:
    static void run(const std::string& display, const std::string& dir, int downs, int commands, int answers)
    {
        setenv("DISPLAY", display.c_str(), 1);
        auto reply = [&](const std::string& text) {
            const std::string line = text + "\n";
            if (write(answers, line.data(), line.size()) < 0)
                _exit(2);
        };
        GameProcess::Options options;
        options.workingDir = dir;
        options.env = {{"SDL_AUDIODRIVER", "dummy"}};
        GameProcess game(options);
        ScreenReader screen;
        if (!game.waitForWindow()) {
            reply("the window to show");
            return;
        }
        reply(waitFor([&] { return screen.menuShown(game.windowGeometry()); }, 10s) ? "" : "the title menu");
        for (char command = 0; read(commands, &command, 1) == 1;) {
            if (command == 'p') {
                reply(playToTheTable(game, screen, downs));
            } else if (command == 's') {
                game.press("Return");
                reply(waitFor([&] { return screen.menuShown(game.windowGeometry()); }, 10s) ? ""
                                                                                            : "the game-over menu");
            } else if (command == 'x') {
                return;
            } else if (command == 'q') {
                game.press("Escape");
                const int status = game.waitForExit(10000);
                reply(status == 0 ? "" : "exit status " + std::to_string(status));
                return;
            }
        }
    }

    pid_t pid = -1;
    int to = -1;
    int from = -1;
};

// The file after a round: five whole records, the three best of the low table below both
// new entries, BAA from the first game and CAA from the second.
struct RoundResult {
    bool torn = false;
    int lost = 0;
};

RoundResult judge(const std::string& bytes)
{
    RoundResult result;
    const std::vector<ScoreRow> rows = scoreRowsOf(bytes);
    result.torn = rows.size() != 5 || scoreFileOf(rows) != bytes;
    for (const char* initials : {"BAA", "CAA"})
        result.lost += scoreOf(bytes, initials) < 0;
    const std::vector<ScoreRow> low = scoreRowsOf(lowTable);
    if (!result.torn && result.lost == 0)
        for (int i = 0; i < 3; ++i)
            result.torn = result.torn || rows[static_cast<std::size_t>(i) + 2].initials != low[static_cast<std::size_t>(i)].initials;
    return result;
}

// Two players start the game in the same folder, each on its own X server. Each round
// the file is set to the low table, as a third game might leave it; both play a run to
// the table at once, spell their initials, and confirm together. Whichever saves second
// finds the other's table and enters its own entry in it.
TEST(TwoGames, ConfirmingAtNearlyTheSameMomentBothKeepTheirEntries)
{
    const int rounds = [] {
        const char* value = std::getenv("LOFTLINE_TWO_GAMES_ROUNDS");
        return value ? std::max(1, std::atoi(value)) : 20;
    }();
    // A player that has stopped is told so by its answers, not by a signal.
    signal(SIGPIPE, SIG_IGN);
    PrivateServer first, second;
    ASSERT_FALSE(first.display.empty()) << "an X server for the first game";
    ASSERT_FALSE(second.display.empty()) << "an X server for the second game";
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string scores = dir + "/data/scores.dat";
    // The data folder and its sounds made before either game starts, so neither makes them.
    fs::create_directories(dir + "/data");
    fs::create_directory_symlink(fs::path(LOFTLINE_SOURCE_DIR) / "data" / "sound", dir + "/data/sound");
    writeFile(scores, lowTable);

    int torn = 0, lost = 0, played = 0;
    {
        Player one(first.display, dir, 1), two(second.display, dir, 2);
        ASSERT_EQ(one.answer(), "") << "the first game";
        ASSERT_EQ(two.answer(), "") << "the second game";
        for (int round = 0; round < rounds; ++round) {
            replaceWhole(scores, lowTable);
            one.send('p');
            two.send('p');
            const std::string oneMissed = one.answer(), twoMissed = two.answer();
            ASSERT_EQ(oneMissed, "") << "round " << round << ", the first game waited for this";
            ASSERT_EQ(twoMissed, "") << "round " << round << ", the second game waited for this";
            one.send('s');
            two.send('s');
            ASSERT_EQ(one.answer(), "") << "round " << round;
            ASSERT_EQ(two.answer(), "") << "round " << round;
            const std::string bytes = readFile(scores);
            const RoundResult result = judge(bytes);
            EXPECT_FALSE(result.torn || result.lost) << "round " << round << ":\n" << bytes;
            torn += result.torn;
            lost += result.lost;
            ++played;
        }
        one.send('q');
        two.send('q');
        EXPECT_EQ(one.answer(), "");
        EXPECT_EQ(two.answer(), "");
    }
    EXPECT_EQ(readFile(dir + "/game.log"), "") << "what the games printed";
    EXPECT_EQ(namesIn(dir + "/data"), (std::vector<std::string>{"scores.dat", "sound"}));
    std::printf("%d rounds of two games confirming at once: %d torn files, %d entries lost\n", played, torn, lost);
    RecordProperty("rounds", played);
    RecordProperty("torn", torn);
    RecordProperty("lost", lost);
    removeTree(dir);
}

}
