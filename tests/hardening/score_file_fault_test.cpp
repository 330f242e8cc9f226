// "data/scores.dat" on the real file system under the faults of a player's machine: a
// folder the game may not write to, and a game killed at any moment while it saves.
#include "hardening.h"
#include "score_tables.h"

#include "game/simulation.h"
#include "game/state.h"
#include "platform/clock.h"
#include "ui/input.h"

#include <GL/freeglut.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <thread>

#ifndef LOFTLINE_SAVE_LOOP
#error "LOFTLINE_SAVE_LOOP must name the save_loop helper"
#endif

namespace fs = std::filesystem;

namespace {

constexpr char scoreFile[] = "data/scores.dat";

std::string fileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Whatever lies in data/ beside the score file: temporary files left by a save.
std::vector<std::string> strays()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("data"))
        if (entry.path().filename() != "scores.dat")
            names.push_back(entry.path().filename().string());
    return names;
}

// Passes each failure in a forked child to the parent.
class FailuresToPipe : public testing::EmptyTestEventListener {
public:
    explicit FailuresToPipe(int fd) : fd(fd) {}
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        if (!result.failed())
            return;
        const std::string text = std::string(result.file_name() ? result.file_name() : "?") + ":"
            + std::to_string(result.line_number()) + ": " + result.message() + "\n";
        if (write(fd, text.data(), text.size()) < 0)
            _exit(92);
    }

private:
    int fd;
};

// Root writes into a read-only folder all the same, so as root the body runs in a child
// that has become "nobody"; its failures come back here.
template <class Body>
void runUnprivileged(Body body)
{
    if (geteuid() != 0) {
        body();
        return;
    }
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(91);
        testing::UnitTest::GetInstance()->listeners().Append(new FailuresToPipe(fds[1]));
        body();
        std::fflush(nullptr);
        _exit(0);
    }
    close(fds[1]);
    std::string failures;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        failures.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    if (!failures.empty())
        ADD_FAILURE() << "as " << nobody->pw_name << ":\n" << failures;
}

// Ends the run in play with this score, as the countdown running out does.
void endRun(std::int32_t finalScore)
{
    score = finalScore;
    timeLeft = 1;
    advanceTestClock(16);
    advanceSimulation();
}

struct ReadOnlyCase {
    const char* name;
    const char* before;  // the file's bytes, nullptr for none
    // The table once a run of 123456 has entered it and its first letter has been moved
    // on to B, as the file holds it.
    const char* after;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadOnlyData : public testing::TestWithParam<ReadOnlyCase> {};

// The player confirms the table with Enter in a folder the game may not write to: the save
// fails without a word, the table stays as it is on screen, Play starts the next run, and
// once the folder may be written again the next confirmation saves the whole table.
TEST_P(ReadOnlyData, TheSaveFailsSilentlyAndTheGameGoesOn)
{
    const ReadOnlyCase c = GetParam();
    runUnprivileged([&] {
        WorkingFolder folder;
        setTable(startValues);
        if (c.before)
            std::ofstream(scoreFile, std::ios::binary) << c.before;
        loadHighScores();
        if (!world)
            createWorld();
        setTestClock(1000);
        startRun();
        endRun(123456);
        ASSERT_EQ(gameMode, HighScores);
        handleSpecialKey(GLUT_KEY_DOWN, 0, 0);
        const std::vector<std::string> rows = [] {
            std::vector<std::string> r;
            for (int i = 0; i < highScoreRows; ++i)
                r.push_back(std::string(highScoreInitials[i]) + " " + std::to_string(highScores[i]));
            return r;
        }();

        ASSERT_EQ(chmod("data", 0555), 0);
        CapturedOutput output;
        handleKey(enterKey, 0, 0);
        const std::string printed = output.printed();
        EXPECT_EQ(printed, "");
        EXPECT_EQ(gameMode, GameOverMenu);
        for (int i = 0; i < highScoreRows; ++i)
            EXPECT_EQ(std::string(highScoreInitials[i]) + " " + std::to_string(highScores[i]), rows[i]);
        if (c.before)
            EXPECT_EQ(fileBytes(scoreFile), c.before);
        else
            EXPECT_FALSE(fs::exists(scoreFile));
        EXPECT_EQ(strays(), std::vector<std::string>{});

        // Play: the next run goes on as ever.
        handleKey(enterKey, 0, 0);
        ASSERT_EQ(gameMode, Playing);
        const std::int64_t ticks = ticksRun;
        for (int i = 0; i < 5 * 1000 / 16; ++i) {
            advanceTestClock(16);
            advanceSimulation();
        }
        EXPECT_EQ(gameMode, Playing);
        EXPECT_GE(ticksRun - ticks, 5 * 120);

        ASSERT_EQ(chmod("data", 0755), 0);
        endRun(0);
        ASSERT_EQ(gameMode, HighScores);
        handleKey(enterKey, 0, 0);
        EXPECT_EQ(fileBytes(scoreFile), c.after);
        EXPECT_EQ(strays(), std::vector<std::string>{});
    });
}

INSTANTIATE_TEST_SUITE_P(Folders, ReadOnlyData,
    testing::Values(
        ReadOnlyCase{"withATable", bytesA.c_str(),
            "ACE\n2147483647\nBOB\n1000000\nBAA\n123456\nCAT\n5000\nDOG\n20\n"},
        ReadOnlyCase{"withoutAFile", nullptr, "BAA\n123456\n---\n0\n---\n0\n---\n0\n---\n0\n"}),
    [](const testing::TestParamInfo<ReadOnlyCase>& info) { return std::string(info.param.name); });

// The saver in a helper process, killed with SIGKILL at random moments while it saves A
// and B in turn: after every kill the file is one table or the other, byte for byte.
TEST(KilledWhileSaving, TheFileIsAlwaysTheOldTableOrTheNew)
{
    WorkingFolder folder;
    const int kills = longTests() ? 3000 : 300;
    std::ofstream(scoreFile, std::ios::binary) << bytesA;
    const std::string counterPath = (folder.path / "saves").string();
    std::ofstream(counterPath, std::ios::binary) << std::string(sizeof(std::int64_t), '\0');
    const int counterFd = open(counterPath.c_str(), O_RDONLY);
    ASSERT_GE(counterFd, 0);
    auto completedSaves = [&] {
        std::int64_t n = 0;
        EXPECT_EQ(pread(counterFd, &n, sizeof n, 0), static_cast<ssize_t>(sizeof n));
        return n;
    };

    // Starts the helper and waits until it has loaded the table; -1 on failure.
    auto start = [&]() -> pid_t {
        int fds[2];
        if (pipe(fds) != 0)
            return -1;
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execl(LOFTLINE_SAVE_LOOP, LOFTLINE_SAVE_LOOP, counterPath.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        pollfd ready{fds[0], POLLIN, 0};
        char byte = 0;
        const bool started = pid > 0 && poll(&ready, 1, 10000) == 1 && read(fds[0], &byte, 1) == 1;
        close(fds[0]);
        if (!started && pid > 0) {
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the helper did not start, status " << status;
            return -1;
        }
        return pid;
    };
    auto stop = [](pid_t pid) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    };

    // How long a save takes here, so that the kills fall across whole saves.
    pid_t pid = start();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(stop(pid)) << "the helper ended by itself";
    const std::int64_t timed = completedSaves();
    ASSERT_GT(timed, 0);
    const auto saveTime = std::chrono::microseconds(300 * 1000 / timed);
    for (const std::string& name : strays())
        fs::remove(fs::path("data") / name);

    std::mt19937 random(20240607);
    std::uniform_int_distribution<std::int64_t> delay(0, 4 * saveTime.count());
    int heldA = 0, heldB = 0, midSave = 0, beforeFirstSave = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int k = 0; k < kills; ++k) {
        const std::int64_t savesBefore = completedSaves();
        pid = start();
        ASSERT_GT(pid, 0) << "kill " << k;
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(delay(random));
        while (std::chrono::steady_clock::now() < until) {
        }
        ASSERT_TRUE(stop(pid)) << "the helper ended by itself at kill " << k;

        const std::string held = fileBytes(scoreFile);
        if (held == bytesA)
            ++heldA;
        else if (held == bytesB)
            ++heldB;
        else
            FAIL() << "after kill " << k << " the file holds " << testing::PrintToString(held);
        beforeFirstSave += completedSaves() == savesBefore;
        const std::vector<std::string> left = strays();
        midSave += !left.empty();
        for (const std::string& name : left)
            fs::remove(fs::path("data") / name);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::int64_t saves = completedSaves();
    close(counterFd);

    // The file loads as the table it holds.
    loadHighScores();
    EXPECT_TRUE(tableIs(tableA) || tableIs(tableB));
    // The kills fell at every stage: with a temporary file written but not yet renamed,
    // and both before and after whole saves.
    EXPECT_GT(midSave, kills / 10);
    EXPECT_GT(heldA, kills / 10);
    EXPECT_GT(heldB, kills / 10);
    std::printf("%d kills in %.1f s (a save takes about %lld us): the file held A %d times and "
                "B %d times, nothing else; %d kills left a temporary file behind; %d came "
                "before the first save of their run; %lld saves completed\n",
        kills, seconds, static_cast<long long>(saveTime.count()), heldA, heldB, midSave,
        beforeFirstSave, static_cast<long long>(saves));
    RecordProperty("kills", kills);
    RecordProperty("held_a", heldA);
    RecordProperty("held_b", heldB);
    RecordProperty("left_temporary_file", midSave);
}

}
