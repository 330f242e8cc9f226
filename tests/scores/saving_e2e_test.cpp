// The real game keeping what the player confirmed, each game on an X server of its own: a
// table confirmed while a save waits is saved as it stood at that Enter, never with a later
// run's unconfirmed row; games that end right after Enter on a slow disk keep every entry,
// and one that waits on a lock holder that has stopped gives up and ends; a save that fails
// says so on standard error and a later Enter saves the entry; a window manager's close
// right after Enter keeps it.
#include "game_process.h"
#include "held_ball.h"
#include "score_game.h"
#include "other_window.h"
#include "private_display.h"
#include "score_rows.h"
#include "screen_reader.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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

// The initials of a run whose first letter was moved on `downs` times: BAA, CAA, ...
std::string initialsAfter(int downs)
{
    return std::string(1, static_cast<char>('A' + downs)) + "AA";
}

// What is wrong with a file that should hold five whole records with these entries (and
// not those), the best rows of the low table below them; empty when nothing is. A run held
// under the ramp mostly scores 0, but a busy machine may let the ball roll a little first.
std::string judge(const std::string& bytes, const std::vector<std::string>& entries,
    const std::vector<std::string>& absent = {})
{
    const std::vector<ScoreRow> rows = scoreRowsOf(bytes);
    if (rows.size() != 5 || scoreFileOf(rows) != bytes)
        return "not five whole records:\n" + bytes;
    std::string wrong;
    for (const std::string& entry : entries)
        if (scoreOf(bytes, entry) < 0)
            wrong += " " + entry + " lost";
    for (const std::string& entry : absent)
        if (scoreOf(bytes, entry) >= 0)
            wrong += " " + entry + " saved";
    const std::vector<ScoreRow> low = scoreRowsOf(lowTable);
    for (std::size_t i = entries.size(); i < rows.size() && wrong.empty(); ++i)
        if (rows[i].initials != low[i - entries.size()].initials)
            wrong = " the low table out of order";
    return wrong.empty() ? "" : wrong.substr(1) + ":\n" + bytes;
}

// What a failed save of the file in `folder` prints.
std::string failureLine(const std::string& folder, const std::string& reason)
{
    return "loftline: the high scores were not saved to " + fs::canonical(folder).string() + "/scores.dat: " + reason
        + "\n";
}

// The game in the working folder, on an X server of its own, at its title menu.
struct Game {
    explicit Game(const std::string& workingDir, const std::vector<std::pair<std::string, std::string>>& env = {},
        const std::string& stepLog = {}, bool fastClock = true)
    {
        if (display.name().empty()) {
            problem = "an X server of its own: " + display.failure();
            return;
        }
        GameProcess::Options options;
        options.workingDir = workingDir;
        options.stepLog = stepLog;
        options.env = {{"SDL_AUDIODRIVER", "dummy"}};
        options.env.insert(options.env.end(), env.begin(), env.end());
        // The runs on game time; a slow disk and the lock on the real clock.
        if (fastClock)
            useFastClock(options);
        process.emplace(options);
        if (!process->waitForWindow())
            problem = "the window to show\n" + process->startReport();
        else if (!waitFor([&] { return screen.menuShown(process->windowGeometry()); }, 10s))
            problem = "the title menu";
    }

    PrivateDisplay display{playScreenWidth, playScreenHeight};
    std::optional<GameProcess> process;
    ScreenReader screen;
    std::string problem;  // empty once the title menu shows
};

// Another game's hold on the folder's lock, as one stopped (Ctrl+Z) in its save keeps it.
class HeldLock {
public:
    explicit HeldLock(const std::string& folder) : fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        held = fd >= 0 && flock(fd, LOCK_EX) == 0;
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void release()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    bool held = false;

private:
    int fd;
};

// A run ends and is confirmed while another game holds the lock (the save waits); the next
// run ends and is confirmed too (queued); a third ends and its initials are half spelled,
// never confirmed. Once the lock is free, Escape: the file gets the first two entries, as
// they were confirmed, and not the third.
TEST(ConfirmedTable, ASaveThatWaitedSavesWhatWasConfirmedAndNoLaterRow)
{
    const LowTableFolder folder;
    const std::string& data = folder.data;
    const std::string& scores = folder.scores;
    Game game(folder.path);
    ASSERT_EQ(game.problem, "");
    GameProcess& player = *game.process;

    HeldLock lock(data);
    ASSERT_TRUE(lock.held);
    for (int downs : {1, 2}) {
        ASSERT_EQ(playToTheTable(player, game.screen, downs), "") << player.output();
        ASSERT_TRUE(confirmTheTable(player, game.screen));
    }
    ASSERT_EQ(playToTheTable(player, game.screen, 3), "") << player.output();
    EXPECT_EQ(readFile(scores), lowTable) << "written without the lock";
    lock.release();
    player.press("Escape");
    EXPECT_EQ(player.waitForExit(30000), 0);
    EXPECT_EQ(judge(readFile(scores), {"BAA", "CAA"}, {"DAA"}), "") << "the two confirmed entries only";
    EXPECT_EQ(player.output(), "");
}

// Another game holds the lock and never lets go (stopped). Escape after Enter ends the game
// once it has waited 5 s with nothing moving in the folder, the entry lost and said so, the
// file as it was. The 5 s are the subject, so this is timed on the clock, from the game's
// reading of Escape to its being done leaving: 5.0-5.2 s idle and beside a busy machine. At
// most it is the game's own waiting that is bounded: a machine busy with builds held one
// such way out to 8.3 s, its threads waiting for a processor and on the disk.
TEST(ConfirmedTable, AStoppedLockHolderEndsTheGameWithinSixSecondsOfEscape)
{
    const LowTableFolder folder;
    const std::string& data = folder.data;
    const std::string& scores = folder.scores;
    // On the real clock: the wait's 5 s are the game's own.
    Game game(folder.path, {}, {}, false);
    ASSERT_EQ(game.problem, "");
    GameProcess& process = *game.process;
    ASSERT_EQ(playToTheTable(process, game.screen, 1), "") << process.output();
    HeldLock lock(data);
    ASSERT_TRUE(lock.held);
    ASSERT_TRUE(confirmTheTable(process, game.screen));
    const std::optional<std::size_t> escape = process.pressRead("Escape");
    ASSERT_TRUE(escape);
    EXPECT_EQ(process.waitForExit(30000), 0);
    const GameSteps steps = process.steps();
    const std::optional<std::size_t> left = steps.next(GameStep::Left, *escape);
    ASSERT_TRUE(left) << "the game done leaving:\n" << steps.around(steps.size() - 1, 12, 0);
    const double took = std::chrono::duration<double>(steps[*left].at - steps[*escape].at).count();
    std::printf("Escape to done leaving with the lock held elsewhere: %.2f s\n", took);
    // Less what the threads it woke and joined did on the machine on the way out.
    const double ownWaits = std::chrono::duration<double>(steps.chosenWait(*escape, *left)
        - std::chrono::nanoseconds(steps[*left].detail)).count();
    std::printf("of which the game's own waits: %.2f s\n", ownWaits);
    EXPECT_GE(took, 5.0) << "s: gave up before the lock's holder had stood still for 5 s";
    EXPECT_LT(ownWaits, 6.0) << "s of the game's own waits from Escape to done leaving";
    EXPECT_EQ(readFile(scores), lowTable);
    EXPECT_EQ(process.output(),
        failureLine(data, "the saves in its folder have not moved on for 5 s (a game stopped or hung holding the lock)"));
}

// The ways a save fails: the folder as it is set up before the game starts, what is done to
// it once the game has read the table, and how it is mended.
struct Failure {
    const char* name;
    bool onTmpfs;  // data/ is a small file system of its own (root only)
    // Breaks the folder; the reason the game is to give.
    std::function<std::string(const std::string& data)> breakIt;
    std::function<void(const std::string& data)> mend;
};

void PrintTo(const Failure& f, std::ostream* out)
{
    *out << f.name;
}

const char* const remountReadOnly = "mount -o remount,ro ";

bool run(const std::string& command)
{
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

const Failure failures[] = {
    {"aFullDisk", true,
        [](const std::string& data) {
            // Filled to the last block: the draft of the new table finds no room.
            const int fd = open((data + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            const std::string block(4096, 'x');
            while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
            }
            // A last part-block, for a file system that had less than a block left.
            while (fd >= 0 && write(fd, "x", 1) > 0) {
            }
            close(fd);
            return std::string(std::strerror(ENOSPC));
        },
        [](const std::string& data) { fs::remove(data + "/filler"); }},
    {"aReadOnlyFolder", false,
        [](const std::string& data) {
            // Root writes anything a mode keeps from others: a read-only file system, then.
            if (geteuid() == 0)
                return run(remountReadOnly + data) ? std::string(std::strerror(EROFS)) : std::string("remount");
            chmod((data + "/scores.dat").c_str(), 0444);
            chmod(data.c_str(), 0555);
            return std::string(std::strerror(EACCES));
        },
        [](const std::string& data) {
            if (geteuid() == 0) {
                run("mount -o remount,rw " + data);
                return;
            }
            chmod(data.c_str(), 0755);
            chmod((data + "/scores.dat").c_str(), 0644);
        }},
    {"aFifoInTheFilesPlace", false,
        [](const std::string& data) {
            fs::remove(data + "/scores.dat");
            mkfifo((data + "/scores.dat").c_str(), 0644);
            return std::string("not a regular file");
        },
        [](const std::string& data) { fs::remove(data + "/scores.dat"); }},
    {"aFolderInTheFilesPlace", false,
        [](const std::string& data) {
            fs::remove(data + "/scores.dat");
            fs::create_directory(data + "/scores.dat");
            return std::string(std::strerror(EISDIR));
        },
        [](const std::string& data) { fs::remove(data + "/scores.dat"); }},
};

// A small tmpfs over a folder for the scope.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& at) : at(at)
    {
        mounted = mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
        if (!mounted)
            why = std::strerror(errno);
    }
    ~SmallFileSystem()
    {
        if (mounted)
            umount2(at.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted = false;
    std::string why;

private:
    std::string at;
};

class FailedSave : public testing::TestWithParam<Failure> {};

// The save of a confirmed table fails: the game says so in one line naming the file and
// the system's reason, the file (or what stands in its place) is as it was, and the game
// goes on. Once the folder is mended, the next run's Enter saves both entries.
TEST_P(FailedSave, IsSaidAndTheNextEnterSavesTheEntry)
{
    const Failure& c = GetParam();
    const TemporaryFolder folder;
    const std::string data = folder.path + "/data";
    fs::create_directories(data);
    // A read-only remount needs a file system of the test's own too.
    std::optional<SmallFileSystem> small;
    if (c.onTmpfs || (geteuid() == 0 && std::string(c.name) == "aReadOnlyFolder")) {
        if (geteuid() != 0)
            GTEST_SKIP() << "a full disk of the test's own is a small tmpfs, which only root may mount";
        small.emplace(data);
        if (!small->mounted)
            GTEST_SKIP() << "no tmpfs could be mounted here (" << small->why << ")";
    }
    const std::string scores = data + "/scores.dat";
    writeFile(scores, lowTable);
    Game game(folder.path);
    ASSERT_EQ(game.problem, "");
    GameProcess& process = *game.process;
    ASSERT_EQ(playToTheTable(process, game.screen, 1), "") << process.output();

    const std::string reason = c.breakIt(data);
    const std::string line = failureLine(data, reason);
    ASSERT_TRUE(confirmTheTable(process, game.screen));
    EXPECT_TRUE(waitFor([&] { return process.output() == line; }, savePatience))
        << "the line of a failed save, not:\n" << process.output();
    const bool fileBefore = std::string(c.name) == "aFullDisk" || std::string(c.name) == "aReadOnlyFolder";
    if (fileBefore) {
        EXPECT_EQ(readFile(scores), lowTable);
    }
    c.mend(data);

    ASSERT_EQ(playToTheTable(process, game.screen, 2), "") << process.output();
    ASSERT_TRUE(confirmTheTable(process, game.screen));
    EXPECT_TRUE(waitFor([&] { return judge(readFile(scores), {"BAA", "CAA"}).empty(); }, savePatience))
        << "both entries once the folder is mended: " << judge(readFile(scores), {"BAA", "CAA"});
    process.press("Escape");
    EXPECT_EQ(process.waitForExit(30000), 0);
    EXPECT_EQ(process.output(), line) << "one line, for the one save that failed";
    EXPECT_EQ(namesIn(data), (std::vector<std::string>{"scores.dat", "sound"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailedSave, testing::ValuesIn(failures),
    [](const testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

// Runs `play` in a process of its own (so that it has an X server of its own), which answers
// with a line: "ready" once it is set, after which it waits for go(), then its verdict,
// empty when all held.
class Apart {
public:
    using Body = std::function<std::string(const std::function<void()>& ready)>;
    explicit Apart(const Body& play)
    {
        int commands[2], answers[2];
        if (pipe(commands) != 0 || pipe(answers) != 0)
            return;
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            close(commands[1]);
            close(answers[0]);
            auto reply = [&](const std::string& text) {
                const std::string line = text + "\n";
                if (write(answers[1], line.data(), line.size()) < 0)
                    _exit(2);
            };
            const std::string verdict = play([&] {
                reply("ready");
                char go = 0;
                if (read(commands[0], &go, 1) != 1)
                    _exit(3);
            });
            reply(verdict);
            _exit(0);
        }
        close(commands[0]);
        close(answers[1]);
        to = commands[1];
        from = answers[0];
    }
    ~Apart()
    {
        if (to >= 0)
            close(to);
        if (from >= 0)
            close(from);
        if (pid > 0) {
            for (int waited = 0; waited < 30000 && waitpid(pid, nullptr, WNOHANG) != pid; waited += 50)
                usleep(50 * 1000);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Apart(const Apart&) = delete;
    Apart& operator=(const Apart&) = delete;

    void go() const
    {
        if (write(to, "g", 1) != 1)
            std::perror("go");
    }
    std::string answer() const
    {
        std::string line;
        pollfd ready{from, POLLIN, 0};
        char c = 0;
        while (poll(&ready, 1, 300000) == 1 && read(from, &c, 1) == 1) {
            if (c == '\n')
                return line;
            line += c;
        }
        return "no answer (" + line + ")";
    }

private:
    pid_t pid = -1;
    int to = -1, from = -1;
};

// A disk on which each fsync takes a second more, on the real clock.
std::vector<std::pair<std::string, std::string>> slowDisk()
{
    return {{"LD_PRELOAD", LOFTLINE_SAVE_GATE_SHIM}, {"LOFTLINE_FSYNC_MILLIS", "1000"}};
}

// Five games in one folder on a slow disk, each at its table with its own initials; at one
// moment each is sent Enter and Escape at once. The saves take turns under the lock, about
// two seconds each, nine or ten in all: each game waits for its own while they move on, and
// the file gets every entry. LOFTLINE_SAVING_ROUNDS asks for more rounds.
TEST(ConfirmedTable, FiveGamesEndingRightAfterEnterOnASlowDiskKeepEveryEntry)
{
    constexpr int games = 5;
    const int rounds = fromEnvironment("LOFTLINE_SAVING_ROUNDS", 1);
    signal(SIGPIPE, SIG_IGN);
    const TemporaryFolder folder;
    const std::string data = folder.path + "/data";
    // The sounds linked before any game starts, so that none makes the link beside another.
    fs::create_directories(data);
    fs::create_directory_symlink(fs::path(LOFTLINE_SOURCE_DIR) / "data" / "sound", data + "/sound");
    int kept = 0;
    for (int round = 0; round < rounds; ++round) {
        writeFile(data + "/scores.dat", lowTable);
        std::vector<std::unique_ptr<Apart>> players;
        for (int k = 0; k < games; ++k)
            players.push_back(std::make_unique<Apart>([&, k](const std::function<void()>& ready) -> std::string {
                const TemporaryFolder notes;
                // The real clock: the game's wait at exit is on it.
                Game game(folder.path, slowDisk(), notes.path + "/steps.log", false);
                if (!game.problem.empty())
                    return game.problem;
                GameProcess& process = *game.process;
                const std::string missed = playToTheTable(process, game.screen, k + 1);
                if (!missed.empty())
                    return "waited for " + missed;
                ready();
                const std::size_t from = process.steps().size();
                process.press("Return Escape");
                const int status = process.waitForExit(60000);
                const GameSteps steps = process.steps();
                const std::optional<std::size_t> enter = steps.keyPressed("Return", from);
                if (!enter || !steps.keyPressed("Escape", *enter))
                    return "Enter and Escape read";
                if (status != 0)
                    return "exit status " + std::to_string(status);
                if (const std::optional<std::size_t> left = steps.next(GameStep::Left, *enter)) {
                    std::printf("game %d: Enter to done leaving %.2f s\n", k,
                        std::chrono::duration<double>(steps[*left].at - steps[*enter].at).count());
                    std::fflush(stdout);
                }
                return process.output();
            }));
        for (int k = 0; k < games; ++k)
            ASSERT_EQ(players[k]->answer(), "ready") << "round " << round << ", game " << k;
        for (auto& player : players)
            player->go();
        for (int k = 0; k < games; ++k)
            EXPECT_EQ(players[k]->answer(), "") << "round " << round << ", game " << k;
        const std::string bytes = readFile(data + "/scores.dat");
        std::vector<std::string> entries;
        for (int k = 0; k < games; ++k)
            entries.push_back(initialsAfter(k + 1));
        EXPECT_EQ(judge(bytes, entries), "") << "round " << round;
        for (const std::string& entry : entries)
            kept += scoreOf(bytes, entry) >= 0;
    }
    std::printf("%d rounds of %d games ending right after Enter, fsync 1 s: %d of %d entries kept\n", rounds, games,
        kept, rounds * games);
    EXPECT_EQ(namesIn(data), (std::vector<std::string>{"scores.dat", "sound"}));
}

// The window manager closes the window 0.1 s after Enter, while the save waits for a slow
// disk (each fsync a second): the game ends once the entry is in the file. Games closed in
// parallel, each on its own X server: LOFTLINE_WINDOW_CLOSES (4) of them, four at a time.
TEST(ConfirmedTable, AWindowClosedRightAfterEnterKeepsTheEntry)
{
    const int closes = fromEnvironment("LOFTLINE_WINDOW_CLOSES", 4);
    constexpr int atOnce = 4;
    signal(SIGPIPE, SIG_IGN);
    int kept = 0;
    for (int first = 0; first < closes; first += atOnce) {
        std::vector<std::unique_ptr<Apart>> games;
        for (int k = first; k < closes && k < first + atOnce; ++k)
            games.push_back(std::make_unique<Apart>([](const std::function<void()>&) -> std::string {
                const LowTableFolder folder;
                const std::string& scores = folder.scores;
                Game game(folder.path, slowDisk(), {}, false);
                if (!game.problem.empty())
                    return game.problem;
                GameProcess& process = *game.process;
                const std::string missed = playToTheTable(process, game.screen, 1);
                if (!missed.empty())
                    return "waited for " + missed;
                if (!process.pressRead("Return"))
                    return "Enter read";
                std::this_thread::sleep_for(100ms);
                if (!askToClose(process.windowName()))
                    return "the window closed";
                const int status = process.waitForExit(60000);
                const GameSteps steps = process.steps();
                const bool quick = steps.next(GameStep::QuickExitCalled).has_value();
                if (status != 0)
                    return "exit status " + std::to_string(status);
                if (const std::string wrong = judge(readFile(scores), {"BAA"}); !wrong.empty())
                    return wrong + (quick ? " (the game left through _exit)" : "");
                return process.output();
            }));
        for (std::size_t k = 0; k < games.size(); ++k) {
            const std::string verdict = games[k]->answer();
            EXPECT_EQ(verdict, "") << "close " << first + static_cast<int>(k);
            kept += verdict.empty();
        }
    }
    std::printf("windows closed 0.1 s after Enter, fsync 1 s: %d of %d entries kept\n", kept, closes);
}

}
