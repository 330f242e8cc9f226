// The real game saving its table while the folder changes under it: a link planted in the
// score file's place while a run is played leaves the file it names byte for byte; another
// process holding the folder's lock neither stops the game nor loses the entry; and games
// in the same folder, each on an X server of its own, whose saves come to the lock at one
// moment all keep their entries.
#include "game_process.h"
#include "held_ball.h"
#include "score_game.h"
#include "private_display.h"
#include "score_rows.h"
#include "screen_reader.h"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef LOFTLINE_SOURCE_DIR
#error "LOFTLINE_SOURCE_DIR must name the repository"
#endif
#ifndef LOFTLINE_SAVE_GATE_SHIM
#error "LOFTLINE_SAVE_GATE_SHIM must name the preloaded shim"
#endif

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// As another program's save: a whole file renamed into place.
void replaceWhole(const std::string& path, const std::string& bytes)
{
    writeFile(path + ".part", bytes);
    fs::rename(path + ".part", path);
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
    PrivateDisplay display(playScreenWidth, playScreenHeight);
    ASSERT_FALSE(display.name().empty()) << "an X server of the test's own";
    const TemporaryFolder folder;
    const std::string& dir = folder.path;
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
    // Only the run's end is awaited: game time, not wall time.
    useFastClock(options);
    {
        GameProcess game(options);
        ScreenReader screen;
        ASSERT_TRUE(game.waitForWindow()) << game.output();
        ASSERT_TRUE(waitFor([&] { return screen.menuShown(game.windowGeometry()); }, 10s)) << "the title menu";
        const std::string missed = playToTheTable(game, screen, 1);
        ASSERT_EQ(missed, "") << "waited for " << missed
                              << (screen.pausedShown(game.windowGeometry()) ? " (the run shows Paused)" : "") << "\n"
                              << game.output();
        fs::remove(scores);
        fs::create_symlink("../notes.txt", scores);
        const std::optional<std::size_t> enter = confirmTheTable(game, screen);
        ASSERT_TRUE(enter);
        game.press("Escape");
        EXPECT_EQ(game.waitForExit(10000), 0);
        // The game waits for its save on the way out: all it did is noted by then.
        expectLeftInTheTickOf(game, "Escape");
        EXPECT_EQ(game.steps().count(GameStep::FileNamed, *enter), 0) << "a file named in the score file's place";
        EXPECT_EQ(game.output(), "");
    }
    EXPECT_EQ(readFile(notes), notesBytes);
    struct stat info {};
    ASSERT_EQ(lstat(notes.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ASSERT_TRUE(fs::is_symlink(scores));
    EXPECT_EQ(fs::read_symlink(scores), "../notes.txt");
    EXPECT_EQ(namesIn(data), (std::vector<std::string>{"scores.dat", "sound"}));
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedLink,
    testing::Values(PlantCase{"overAFileReadAtStartUp", true}, PlantCase{"whereThereWasNoFile", false}),
    [](const testing::TestParamInfo<PlantCase>& info) { return std::string(info.param.name); });

// Another process holds the folder's lock, as a game stopped in its save would, for five
// seconds from Enter: well past the two seconds after which an earlier save gave up and
// wrote without it. The game shows its menu at once, starts the next run on Play and draws
// it at its pace all the while; once the lock is free the entry is saved. The game keeps
// the real clock here: the lock is held on it.
TEST(LockHeldElsewhere, TheGameGoesOnAndSavesOnceItIsFree)
{
    PrivateDisplay display(playScreenWidth, playScreenHeight);
    ASSERT_FALSE(display.name().empty()) << "an X server of the test's own";
    const LowTableFolder folder;
    const std::string& dir = folder.path;
    ASSERT_FALSE(dir.empty());
    const std::string& scores = folder.scores;

    GameProcess::Options options;
    options.workingDir = dir;
    options.env = {{"SDL_AUDIODRIVER", "dummy"}};
    GameProcess game(options);
    ScreenReader screen;
    ASSERT_TRUE(game.waitForWindow()) << game.output();
    ASSERT_TRUE(waitFor([&] { return screen.menuShown(game.windowGeometry()); }, 10s)) << "the title menu";
    const std::string missed = playToTheTable(game, screen, 1);
    ASSERT_EQ(missed, "") << "waited for " << missed << "\n" << game.output();

    constexpr auto held = 5s;
    // Ticks of the next run drawn while the lock is held: two and a half seconds of them.
    constexpr int ticksInPlay = 150;
    const int lock = open((dir + "/data").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    const auto heldSince = std::chrono::steady_clock::now();
    const std::optional<std::size_t> enter = confirmTheTable(game, screen);
    const std::optional<std::size_t> play = game.pressRead("Return");
    const bool playing = play && waitFor([&] { return !screen.menuShown(game.windowGeometry()); }, 10s);
    const bool drawn = play && game.waitForSteps([&](const GameSteps& steps) {
        return steps.count(GameStep::Tick, *play) >= ticksInPlay;
    });
    // The lock's time is the real clock's: the one an earlier save gave up on.
    std::this_thread::sleep_until(heldSince + held);
    const std::string whileHeld = readFile(scores);
    const std::size_t released = game.steps().size();
    close(lock);

    const bool saved
        = enter && expectSavedInTheStepsOf(game, *enter, [&] { return scoreOf(readFile(scores), "BAA") >= 0; });
    game.press("Escape");
    EXPECT_EQ(game.waitForExit(10000), 0);
    expectLeftInTheTickOf(game, "Escape");
    const std::string log = game.output();
    ASSERT_TRUE(enter) << log;
    EXPECT_TRUE(playing) << "the next run while the save waits\n" << log;
    EXPECT_TRUE(drawn) << ticksInPlay << " ticks of the next run while the save waits\n" << log;
    EXPECT_EQ(whileHeld, lowTable) << "written without the lock";
    EXPECT_TRUE(saved) << "the entry once the lock is free:\n" << readFile(scores) << log;

    // A game that waited for the lock on its own thread would show neither the menu nor a
    // frame for as long as the lock is held: every tick of the run from Play to the lock's
    // release is drawn with its frame, and the game never chose to wait long between them.
    if (play) {
        const GameSteps steps = game.steps();
        const GameSteps::Wait longest = steps.longestChosenWait(*play, released);
        std::printf("lock held %lld s: %d ticks and %d frames in play, at most %d ticks without a frame, "
                    "longest own wait %.1f ms\n",
            static_cast<long long>(held.count()), steps.count(GameStep::Tick, *play, released),
            steps.count(GameStep::Frame, *play, released), steps.longestTicksWithoutFrame(*play, released),
            std::chrono::duration<double, std::milli>(longest.length).count());
        expectDrawnEveryTick(steps, *play, released, "in play while the save waits", ticksInPlay, longestMenuStepWait);
    }
    EXPECT_EQ(log, "");
}

// What `checks` found wrong, as the text of its failures; empty when all held. For the
// players' processes, whose failures gtest would not count.
std::string failuresOf(const std::function<void()>& checks)
{
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        checks();
    }
    std::string text;
    for (int i = 0; i < results.size(); ++i)
        if (results.GetTestPartResult(i).failed())
            text += std::string(text.empty() ? "" : "; ") + results.GetTestPartResult(i).message();
    // One line: the answer ends at the first line end.
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// One game in a process of the test's own, on its own X server, doing what it is told
// over a pipe: 'p' a run to the table, 's' confirm it, 'n' quit and start again, 'q'
// quit ('x': stop the game without a word). Each answer is a line, empty when done, otherwise what went wrong.
class Player {
public:
    Player(const std::string& dir, int downs, const GameProcess::Options& options)
    {
        int commands[2], answers[2];
        if (pipe(commands) != 0 || pipe(answers) != 0)
            return;
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            close(commands[1]);
            close(answers[0]);
            run(dir, downs, options, commands[0], answers[1]);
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
    static void run(const std::string& dir, int downs, GameProcess::Options options, int commands, int answers)
    {
        auto reply = [&](const std::string& text) {
            const std::string line = text + "\n";
            if (write(answers, line.data(), line.size()) < 0)
                _exit(2);
        };
        // A small screen: several games drawn in software share two cores.
        PrivateDisplay display(playScreenWidth, playScreenHeight);
        if (display.name().empty()) {
            reply("an X server of its own");
            return;
        }
        options.workingDir = dir;
        std::optional<GameProcess> game;
        // The games share the folder; each notes its steps apart.
        const TemporaryFolder notes;
        int starts = 0;
        ScreenReader screen;
        auto start = [&]() -> std::string {
            options.stepLog = notes.path + "/steps." + std::to_string(++starts) + ".log";
            game.emplace(options);
            if (!game->waitForWindow())
                return "the window to show";
            return waitFor([&] { return screen.menuShown(game->windowGeometry()); }, 10s) ? "" : "the title menu";
        };
        auto quit = [&]() -> std::string {
            game->press("Escape");
            const int status = game->waitForExit(10000);
            if (status != 0)
                return "exit status " + std::to_string(status);
            return failuresOf([&] { expectLeftInTheTickOf(*game, "Escape"); });
        };
        reply(start());
        for (char command = 0; read(commands, &command, 1) == 1;) {
            if (command == 'p') {
                reply(playToTheTable(*game, screen, downs));
            } else if (command == 's') {
                // Enter answered in the game's steps and the save made at once but for the
                // lock and the disk, checked here and told in the answer.
                reply(failuresOf([&] {
                    const std::optional<std::size_t> enter = confirmTheTable(*game, screen);
                    if (enter)
                        expectSavedInTheStepsOf(*game, *enter, [&] {
                            return scoreOf(readFile(dir + "/data/scores.dat"), std::string(1, char('A' + downs)) + "AA") >= 0;
                        });
                }));
            } else if (command == 'n') {
                const std::string quitted = quit();
                reply(quitted.empty() ? start() : quitted);
            } else if (command == 'x') {
                return;
            } else if (command == 'q') {
                reply(quit());
                return;
            }
        }
    }

    pid_t pid = -1;
    int to = -1;
    int from = -1;
};

// The initials of player k: its first letter moved on k + 1 times, BAA, CAA, ...
std::string initialsOf(int k)
{
    return std::string(1, static_cast<char>('B' + k)) + "AA";
}

// The file after a round: five whole records, an entry of every game (each run scores 0),
// and the best of the low table below them.
std::string judge(const std::string& bytes, int games)
{
    const std::vector<ScoreRow> rows = scoreRowsOf(bytes);
    if (rows.size() != 5 || scoreFileOf(rows) != bytes)
        return "torn";
    std::string lost;
    for (int k = 0; k < games && k < 5; ++k)
        if (scoreOf(bytes, initialsOf(k).c_str()) < 0)
            lost += " " + initialsOf(k);
    if (!lost.empty())
        return "lost" + lost;
    const std::vector<ScoreRow> low = scoreRowsOf(lowTable);
    for (int i = games; i < 5; ++i)
        if (rows[static_cast<std::size_t>(i)].initials != low[static_cast<std::size_t>(i - games)].initials)
            return "the low table out of order";
    return {};
}

class SavingTogether : public testing::TestWithParam<int> {};

// Several games in the same folder, each on its own X server. Each round the file is set to
// the low table, as another game might leave it; every game plays a run to the table,
// spells its initials and confirms, and the preloaded shim holds each save at the lock
// until all are there, then lets them go together, with every fsync as slow as the case
// says on the real clock (the games' own clocks run fast). Each save after the first finds the others' table and enters its own entry in it.
// LOFTLINE_SAVING_GAMES (3) and LOFTLINE_SAVING_ROUNDS (1) ask for more, and
// LOFTLINE_SAVING_PROGRAM plays another build of the game (an older one, to compare).
TEST_P(SavingTogether, EveryGameKeepsItsEntry)
{
    const int fsyncMillis = GetParam();
    const int games = std::min(fromEnvironment("LOFTLINE_SAVING_GAMES", 3), 5);
    const int rounds = fromEnvironment("LOFTLINE_SAVING_ROUNDS", 1);
    // A player that has stopped is told so by its answers, not by a signal.
    signal(SIGPIPE, SIG_IGN);
    const TemporaryFolder folder, gateFolder;
    const std::string& dir = folder.path;
    const std::string& gate = gateFolder.path;
    ASSERT_FALSE(dir.empty() || gate.empty());
    const std::string scores = dir + "/data/scores.dat";
    // The data folder and its sounds made before any game starts, so none makes them.
    fs::create_directories(dir + "/data");
    fs::create_directory_symlink(fs::path(LOFTLINE_SOURCE_DIR) / "data" / "sound", dir + "/data/sound");
    writeFile(scores, lowTable);
    auto log = [&] { return "\nwhat the games printed:\n" + readFile(dir + "/game.log"); };

    GameProcess::Options options;
    if (const char* program = std::getenv("LOFTLINE_SAVING_PROGRAM"))
        options.program = program;
    options.env = {{"SDL_AUDIODRIVER", "dummy"}, {"LD_PRELOAD", LOFTLINE_SAVE_GATE_SHIM},
        {"LOFTLINE_SAVE_GATE", gate}, {"LOFTLINE_FSYNC_MILLIS", std::to_string(fsyncMillis)}};
    // The runs on game time; the slow fsyncs, and so every wait at the lock, on the real clock.
    useFastClock(options);
    int lost = 0, played = 0;
    {
        std::vector<std::unique_ptr<Player>> players;
        for (int k = 0; k < games; ++k)
            players.push_back(std::make_unique<Player>(dir, k + 1, options));
        for (int k = 0; k < games; ++k)
            ASSERT_EQ(players[k]->answer(), "") << "game " << k << log();
        for (int round = 0; round < rounds; ++round) {
            replaceWhole(scores, lowTable);
            // Five entries of 0 fill a game's table, and a run of 0 no longer enters it: from
            // the second round on, five games start again on the low table.
            if (round > 0 && games >= 5) {
                for (auto& player : players)
                    player->send('n');
                for (int k = 0; k < games; ++k)
                    ASSERT_EQ(players[k]->answer(), "") << "round " << round << ", game " << k << " again" << log();
            }
            for (auto& player : players)
                player->send('p');
            for (int k = 0; k < games; ++k)
                ASSERT_EQ(players[k]->answer(), "") << "round " << round << ", game " << k << log();
            for (auto& player : players)
                player->send('s');
            ASSERT_TRUE(waitFor([&] { return static_cast<int>(namesIn(gate).size()) == games; }, 30s))
                << "round " << round << ": " << namesIn(gate).size() << " saves at the lock" << log();
            for (const std::string& name : namesIn(gate))
                fs::remove(gate + "/" + name);
            for (int k = 0; k < games; ++k)
                ASSERT_EQ(players[k]->answer(), "") << "round " << round << ", game " << k << log();
            // Each game answered once its save was done.
            const std::string bytes = readFile(scores);
            const std::string verdict = judge(bytes, games);
            EXPECT_EQ(verdict, "") << "round " << round << ":\n" << bytes << log();
            lost += !verdict.empty();
            ++played;
        }
        for (auto& player : players)
            player->send('q');
        for (int k = 0; k < games; ++k)
            EXPECT_EQ(players[k]->answer(), "") << "game " << k << log();
    }
    EXPECT_EQ(readFile(dir + "/game.log"), "") << "what the games printed";
    EXPECT_EQ(namesIn(dir + "/data"), (std::vector<std::string>{"scores.dat", "sound"}));
    std::printf("%d rounds of %d games saving together, fsync %d ms: %d rounds lost an entry\n", played, games,
        fsyncMillis, lost);
    RecordProperty("rounds", played);
    RecordProperty("lost", lost);
}

INSTANTIATE_TEST_SUITE_P(Fsync, SavingTogether, testing::Values(0, 700, 1000),
    [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "ms"; });

}
