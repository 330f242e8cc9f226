// "data/scores.dat" on the real file system as players keep it: beside their own files,
// protected, in a read-only folder, behind a link, in the formats other writers use, and
// with the game killed at any moment while it saves.
#include "hardening.h"
#include "score_save.h"
#include "score_tables.h"
#include "test_files.h"

#include "game/simulation.h"
#include "game/state.h"
#include "platform/clock.h"
#include "ui/input.h"

#include <GL/freeglut.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <random>
#include <thread>

#ifndef LOFTLINE_SAVE_LOOP
#error "LOFTLINE_SAVE_LOOP must name the save_loop helper"
#endif

namespace fs = std::filesystem;

namespace {

constexpr char scoreFile[] = "data/scores.dat";

// Whatever lies in a folder beside the score file: temporary files left by a save.
std::vector<std::string> strays(const char* folder = "data")
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "scores.dat")
            names.push_back(entry.path().filename().string());
    return names;
}

// The only name a save's temporary file may have.
bool isSaveTemporary(const std::string& name)
{
    const std::string prefix = ".loftline-save-";
    return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0
        && std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The user the permission tests run as: "nobody" as root, else this user (root itself as
// root without "nobody", where the tests acting as the player fail).
uid_t playerUid()
{
    const std::optional<TestPlayer> player = testPlayer();
    return player ? player->uid : geteuid();
}

// Ends the run in play with this score, as the countdown running out does.
void endRun(std::int32_t finalScore)
{
    score = finalScore;
    timeLeft = 1;
    advanceTestClock(16);
    advanceSimulation();
}

// The table on screen, row by row.
std::string shownTable()
{
    std::string rows;
    for (int i = 0; i < highScoreRows; ++i)
        rows += std::string(i ? ", " : "") + "\"" + highScoreInitials[i] + "\" " + std::to_string(highScores[i]);
    return rows;
}

// Bytes as they can be read in a failure message.
std::string visible(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c >= 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

enum class Kind { Folder, File, Link };

// One thing in the working folder: what it is, its bytes or link target, its mode and
// whether the player (rather than root) owns it.
struct Item {
    Kind kind;
    std::string path;
    std::string content;
    mode_t mode = 0;
    bool player = true;
};

Item folder(const std::string& path, mode_t mode = 0755) { return {Kind::Folder, path, "", mode}; }
Item file(const std::string& path, const std::string& bytes, mode_t mode = 0644) { return {Kind::File, path, bytes, mode}; }
Item link(const std::string& path, const std::string& target) { return {Kind::Link, path, target, 0777}; }
Item rootsFile(const std::string& path, const std::string& bytes, mode_t mode)
{
    return {Kind::File, path, bytes, mode, false};
}

std::string describe(const Item& item)
{
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(item.mode));
    const std::string owner = item.player ? " player " : " root ";
    switch (item.kind) {
    case Kind::Folder:
        return item.path + ": folder " + mode + owner;
    case Kind::File:
        return item.path + ": file " + mode + owner + visible(item.content);
    case Kind::Link:
        return item.path + ": link to " + item.content;
    }
    return {};
}

std::vector<std::string> describe(const std::vector<Item>& items)
{
    std::vector<std::string> lines;
    for (const Item& item : items)
        lines.push_back(describe(item));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Everything in the working folder, as describe() puts it. Root reads it all.
std::vector<std::string> snapshot()
{
    std::vector<Item> items;
    for (auto it = fs::recursive_directory_iterator("."); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().lexically_relative(".").string();
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            continue;
        Item item{Kind::File, path, "", static_cast<mode_t>(info.st_mode & 07777), info.st_uid == playerUid()};
        if (S_ISDIR(info.st_mode)) {
            item.kind = Kind::Folder;
        } else if (S_ISLNK(info.st_mode)) {
            item = link(path, fs::read_symlink(path).string());
        } else if (S_ISREG(info.st_mode)) {
            // A file its owner may not read (mode 0000 or 0200) is read by a test that is not
            // root with the right to read lent for the moment, once the game has gone.
            const mode_t mode = info.st_mode & 07777;
            const bool lend = access(path.c_str(), R_OK) != 0 && info.st_uid == geteuid();
            if (lend) {
                EXPECT_EQ(chmod(path.c_str(), mode | S_IRUSR), 0) << path;
            }
            item.content = readFile(path);
            if (lend) {
                EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
            }
        } else {
            item.content = "(neither file, folder nor link)";
        }
        items.push_back(item);
    }
    return describe(items);
}

// Puts the items in place as root would, owned as they say, files an hour old.
void create(const std::vector<Item>& items)
{
    const timespec hourAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    for (const Item& item : items) {
        if (item.kind == Kind::Folder) {
            fs::create_directories(item.path);
        } else if (item.kind == Kind::Link) {
            fs::remove(item.path);  // the working folder's empty data/, where a link stands instead
            fs::create_symlink(item.content, item.path);
        } else {
            std::ofstream(item.path, std::ios::binary) << item.content;
        }
        if (item.player) {
            ASSERT_TRUE(giveToPlayer(item.path)) << item.path;
        } else {
            ASSERT_EQ(lchown(item.path.c_str(), 0, 0), 0) << item.path;
        }
        if (item.kind == Kind::File) {
            ASSERT_EQ(chmod(item.path.c_str(), item.mode), 0);
            ASSERT_EQ(utimensat(AT_FDCWD, item.path.c_str(), hourAgo, AT_SYMLINK_NOFOLLOW), 0);
        }
    }
    // Folders last, so that read-only ones could be filled first.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        if (item->kind == Kind::Folder) {
            ASSERT_EQ(chmod(item->path.c_str(), item->mode), 0);
        }
    }
}


// The game starts on the file as it stands, and a run of 123456 ends in the table with
// its first letter moved on to B.
void startAndEnterARun()
{
    setTable(startTable);
    loadHighScores();
    if (!world)
        createWorld();
    setTestClock(1000);
    startRun();
    endRun(123456);
    ASSERT_EQ(gameMode, HighScores);
    handleSpecialKey(GLUT_KEY_DOWN, 0, 0);
}

// Play, from the game-over menu: the next run goes on as ever for these seconds.
void playOn(int seconds)
{
    handleKey(enterKey, 0, 0);
    ASSERT_EQ(gameMode, Playing);
    const std::int64_t ticks = ticksRun;
    for (int i = 0; i < seconds * 1000 / 16; ++i) {
        advanceTestClock(16);
        advanceSimulation();
    }
    EXPECT_EQ(gameMode, Playing);
    EXPECT_GE(ticksRun - ticks, seconds * 120);
}

// The table a run of 123456 makes once its first letter is moved on to B, as the file
// holds it.
const std::string bytesAWithRun = "ACE\n2147483647\nBOB\n1000000\nBAA\n123456\nCAT\n5000\nDOG\n20\n";
const std::string onlyTheRun = "BAA\n123456\n---\n0\n---\n0\n---\n0\n---\n0\n";
const std::string shownA = "\"ACE\" 2147483647, \"BOB\" 1000000, \"CAT\" 5000, \"DOG\" 20, \"EEL\" -2147483648";
const std::string shownAWithRun = "\"ACE\" 2147483647, \"BOB\" 1000000, \"BAA\" 123456, \"CAT\" 5000, \"DOG\" 20";
const std::string shownOnlyTheRun = "\"BAA\" 123456, \"\" 0, \"\" 0, \"\" 0, \"\" 0";
const std::string shownNothing = "\"\" 0, \"\" 0, \"\" 0, \"\" 0, \"\" 0";

const char refused[] = "Permission denied";

// The line a failed save prints, for a file named from the working folder.
std::string saveFailure(const std::string& file, const std::string& reason)
{
    return "loftline: the high scores were not saved to " + fs::current_path().string() + "/" + file + ": " + reason
        + "\n";
}

struct Situation {
    const char* name;
    std::vector<Item> before;
    // Every file, folder and link in the working folder once the player has confirmed the
    // table, and once the game has started again.
    std::vector<Item> afterSave;
    std::vector<Item> afterStart;
    std::string shown;      // the table once the run has entered it
    std::string nextStart;  // the table the next start shows
    // Why the save failed, as the game says it of the file (from the working folder), or
    // nothing for a save that is left undone on purpose or done.
    const char* failure = nullptr;
    const char* failedFile = "data/scores.dat";
};

void PrintTo(const Situation& s, std::ostream* out)
{
    *out << s.name;
}

class FileSituation : public testing::TestWithParam<Situation> {};

// The game starts, a run of 123456 ends, the player moves the first letter to B and
// confirms; then the game starts again. Run as a player, not as root.
TEST_P(FileSituation, ASaveAndTheNextStartLeaveEveryFileAsAPersonExpects)
{
    const Situation& c = GetParam();
    const bool asRoot = geteuid() == 0;
    for (const auto* items : {&c.before, &c.afterSave, &c.afterStart})
        for (const Item& item : *items)
            if (!item.player && !asRoot)
                GTEST_SKIP() << "only root can give a file to another user";
    WorkingFolder folder;
    ASSERT_EQ(chmod(folder.path.c_str(), 0755), 0);
    create(c.before);
    if (HasFatalFailure())
        return;
    // A file the player may not read stays the very file it was, not a copy of its bytes.
    std::map<std::string, ino_t> unreadable;
    for (const Item& item : c.before) {
        struct stat info;
        if (item.kind == Kind::File && item.player && !(item.mode & S_IRUSR) && lstat(item.path.c_str(), &info) == 0)
            unreadable[item.path] = info.st_ino;
    }
    auto expectTheSameFiles = [&](const char* when) {
        for (const auto& [path, inode] : unreadable) {
            struct stat info {};
            EXPECT_EQ(lstat(path.c_str(), &info), 0) << path << " " << when;
            EXPECT_EQ(info.st_ino, inode) << path << " was replaced " << when;
        }
    };
    runAsPlayerChecked([&] {
        umask(022);
        CapturedOutput output;
        startAndEnterARun();
        ASSERT_FALSE(HasFatalFailure());
        handleKey(enterKey, 0, 0);
        EXPECT_EQ(gameMode, GameOverMenu);
        awaitSave(-1);
        EXPECT_EQ(shownTable(), c.shown);
        // Whatever became of the save.
        playOn(1);
        EXPECT_EQ(output.printed(), c.failure ? saveFailure(c.failedFile, c.failure) : "");
    });
    EXPECT_EQ(snapshot(), describe(c.afterSave)) << "after the save";
    expectTheSameFiles("by the save");

    runAsPlayerChecked([&] {
        setTable(startTable);
        loadHighScores();
        EXPECT_EQ(shownTable(), c.nextStart) << "the next start";
    });
    EXPECT_EQ(snapshot(), describe(c.afterStart.empty() ? c.afterSave : c.afterStart)) << "after the next start";
    expectTheSameFiles("by the next start");
}

const Item data = folder("data");
const Item dataReadOnly = folder("data", 0555);
const Item elsewhere = folder("elsewhere");
const Item linkElsewhere = link("data/scores.dat", "../elsewhere/scores.dat");
const std::string emptyLines = "ABC\n500\n\n0\n\n0\n\n0\n\n0\n";
const std::string emptyLinesCrLf = "ABC\r\n500\r\n\r\n0\r\n\r\n0\r\n\r\n0\r\n\r\n0\r\n";
const std::string afterEmptyRows = "BAA\n123456\nABC\n500\n---\n0\n---\n0\n---\n0\n";
const std::string shownEmptyRows = "\"BAA\" 123456, \"ABC\" 500, \"\" 0, \"\" 0, \"\" 0";
const std::string handWritten = "A-B\n50\nab\n40\nA B\n30\n---\n20\nAB-\n10\n";
const std::string backups[] = {"ABC\n1\n", "2023\n", "AAA\n7\n", "notes\n"};
const std::vector<Item> beside = {file("data/scores.dat.backup", backups[0]),
    file("data/scores.dat.2023v1", backups[1]), file("data/scores.dat.Ab12Cd", backups[2]),
    file("data/.loftline-save-notes", backups[3], 0600)};

std::vector<Item> with(std::vector<Item> items, const std::vector<Item>& more)
{
    items.insert(items.end(), more.begin(), more.end());
    return items;
}

INSTANTIATE_TEST_SUITE_P(Files, FileSituation,
    testing::Values(
        Situation{"NoFile", {data}, {data, file("data/scores.dat", onlyTheRun)}, {},
            shownOnlyTheRun, shownOnlyTheRun},
        Situation{"BackupsBeside", with({data, file("data/scores.dat", bytesA)}, beside),
            with({data, file("data/scores.dat", bytesAWithRun)}, beside), {}, shownAWithRun, shownAWithRun},
        // A save killed before its rename leaves this; start-up removes the player's own,
        // not one another user's game left.
        Situation{"ALeftoverOfTheGamesOwn",
            {data, file("data/scores.dat", bytesA), file("data/.loftline-save-Ab12Cd", bytesB, 0644),
                rootsFile("data/.loftline-save-Rt00Rt", bytesB, 0644)},
            {data, file("data/scores.dat", bytesAWithRun), rootsFile("data/.loftline-save-Rt00Rt", bytesB, 0644)},
            {}, shownAWithRun, shownAWithRun},
        Situation{"AProtectedFile", with({data, file("data/scores.dat", bytesA, 0444)}, beside),
            with({data, file("data/scores.dat", bytesA, 0444)}, beside), {}, shownAWithRun, shownA, refused},
        Situation{"AnUnreadableFile", {data, file("data/scores.dat", bytesA, 0000)},
            {data, file("data/scores.dat", bytesA, 0000)}, {}, shownOnlyTheRun, shownNothing},
        Situation{"AWriteOnlyFile", {data, file("data/scores.dat", bytesA, 0200)},
            {data, file("data/scores.dat", bytesA, 0200)}, {}, shownOnlyTheRun, shownNothing},
        Situation{"AReadOnlyFolderWithAWritableFile", {dataReadOnly, file("data/scores.dat", bytesA, 0640)},
            {dataReadOnly, file("data/scores.dat", bytesAWithRun, 0640)}, {}, shownAWithRun, shownAWithRun},
        Situation{"AReadOnlyFolderWithAProtectedFile", {dataReadOnly, file("data/scores.dat", bytesA, 0444)},
            {dataReadOnly, file("data/scores.dat", bytesA, 0444)}, {}, shownAWithRun, shownA, refused},
        Situation{"AReadOnlyFolderWithoutAFile", {dataReadOnly}, {dataReadOnly}, {}, shownOnlyTheRun,
            shownNothing, refused},
        // Shared with the player's group by root: written in place, so root keeps it.
        Situation{"AFileOfAnotherOwnerThePlayerMayWrite", {data, rootsFile("data/scores.dat", bytesA, 0666)},
            {data, rootsFile("data/scores.dat", bytesAWithRun, 0666)}, {}, shownAWithRun, shownAWithRun},
        // Saves write their temporary files beside the target, and start-up clears them there.
        Situation{"ALinkToAFileElsewhere",
            {data, elsewhere, linkElsewhere, file("elsewhere/scores.dat", bytesA, 0640),
                file("elsewhere/notes.txt", backups[3]), file("elsewhere/.loftline-save-Xy34Zw", bytesB)},
            {data, elsewhere, linkElsewhere, file("elsewhere/scores.dat", bytesAWithRun, 0640),
                file("elsewhere/notes.txt", backups[3])},
            {}, shownAWithRun, shownAWithRun},
        Situation{"ALinkToALink",
            {data, elsewhere, link("data/scores.dat", "table"), link("data/table", "../elsewhere/scores.dat"),
                file("elsewhere/scores.dat", bytesA)},
            {data, elsewhere, link("data/scores.dat", "table"), link("data/table", "../elsewhere/scores.dat"),
                file("elsewhere/scores.dat", bytesAWithRun)},
            {}, shownAWithRun, shownAWithRun},
        Situation{"ALinkIntoAReadOnlyFolder",
            {data, folder("elsewhere", 0555), linkElsewhere, file("elsewhere/scores.dat", bytesA)},
            {data, folder("elsewhere", 0555), linkElsewhere, file("elsewhere/scores.dat", bytesAWithRun)},
            {}, shownAWithRun, shownAWithRun},
        Situation{"ALinkToAProtectedFile",
            {data, elsewhere, linkElsewhere, file("elsewhere/scores.dat", bytesA, 0444)},
            {data, elsewhere, linkElsewhere, file("elsewhere/scores.dat", bytesA, 0444)},
            {}, shownAWithRun, shownA, refused, "elsewhere/scores.dat"},
        Situation{"AFolderLinkedElsewhere", {elsewhere, link("data", "elsewhere"), file("elsewhere/scores.dat", bytesA)},
            {elsewhere, link("data", "elsewhere"), file("elsewhere/scores.dat", bytesAWithRun)}, {},
            shownAWithRun, shownAWithRun},
        // The link names where the table is to live: the first save puts it there.
        Situation{"ADanglingLink", {data, elsewhere, linkElsewhere},
            {data, elsewhere, linkElsewhere, file("elsewhere/scores.dat", onlyTheRun)}, {},
            shownOnlyTheRun, shownOnlyTheRun},
        // Its disk is not there: nothing is made anywhere.
        Situation{"ALinkIntoAMissingFolder", {data, link("data/scores.dat", "../missing/scores.dat")},
            {data, link("data/scores.dat", "../missing/scores.dat")}, {}, shownOnlyTheRun, shownNothing},
        Situation{"ALinkInALoop", {data, link("data/scores.dat", "scores.dat")},
            {data, link("data/scores.dat", "scores.dat")}, {}, shownOnlyTheRun, shownNothing},
        Situation{"EmptyLinesForEmptyInitials", {data, file("data/scores.dat", emptyLines)},
            {data, file("data/scores.dat", afterEmptyRows)}, {}, shownEmptyRows, shownEmptyRows},
        Situation{"EmptyLinesForEmptyInitialsWithCrLf", {data, file("data/scores.dat", emptyLinesCrLf)},
            {data, file("data/scores.dat", afterEmptyRows)}, {}, shownEmptyRows, shownEmptyRows},
        Situation{"HandWrittenInitials", {data, file("data/scores.dat", handWritten)},
            {data, file("data/scores.dat", "BAA\n123456\nA-B\n50\nab\n40\nA B\n30\n---\n20\n")}, {},
            "\"BAA\" 123456, \"A-B\" 50, \"ab\" 40, \"A B\" 30, \"\" 20",
            "\"BAA\" 123456, \"A-B\" 50, \"ab\" 40, \"A B\" 30, \"\" 20"},
        Situation{"AFolderInItsPlace", {data, folder("data/scores.dat")}, {data, folder("data/scores.dat")}, {},
            shownOnlyTheRun, shownNothing}),
    [](const testing::TestParamInfo<Situation>& info) { return std::string(info.param.name); });

// A FIFO under the file's name holds neither the start nor the save, and stays a FIFO.
TEST(ScoreFileFifo, NeitherTheStartNorTheSaveWaitsOnIt)
{
    WorkingFolder folder;
    ASSERT_EQ(mkfifo(scoreFile, 0666), 0);
    EXPECT_EXIT(
        {
            alarm(5);
            setTable(tableA);
            loadHighScores();
            saveAndWait();
            struct stat info;
            _exit(tableIs(tableA) && stat(scoreFile, &info) == 0 && S_ISFIFO(info.st_mode) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

struct ReadOnlyCase {
    const char* name;
    const char* before;  // the file's bytes, nullptr for none
    // The table once a run of 123456 has entered it and its first letter has been moved
    // on to B, as the file holds it; nullptr where the read-only folder keeps it out.
    const char* whileReadOnly;
    const char* after;  // the same once the folder may be written again
};

void PrintTo(const ReadOnlyCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadOnlyData : public testing::TestWithParam<ReadOnlyCase> {};

// The player confirms the table with Enter in a folder the game may not write to: a
// writable file takes the table in place; without one the save fails and says so. The
// table stays as it is on screen, Play starts the next run, and once the folder may be
// written again the next confirmation saves the whole table.
TEST_P(ReadOnlyData, TheSaveKeepsWhatItCanAndTheGameGoesOn)
{
    const ReadOnlyCase c = GetParam();
    runAsPlayerChecked([&] {
        WorkingFolder folder;
        if (c.before)
            std::ofstream(scoreFile, std::ios::binary) << c.before;
        startAndEnterARun();
        ASSERT_FALSE(HasFatalFailure());
        const std::string rows = shownTable();

        ASSERT_EQ(chmod("data", 0555), 0);
        CapturedOutput output;
        handleKey(enterKey, 0, 0);
        awaitSave(-1);
        const std::string printed = output.printed();
        EXPECT_EQ(printed, c.whileReadOnly ? "" : saveFailure("data/scores.dat", refused));
        EXPECT_EQ(gameMode, GameOverMenu);
        EXPECT_EQ(shownTable(), rows);
        if (c.whileReadOnly)
            EXPECT_EQ(readFile(scoreFile), c.whileReadOnly);
        else
            EXPECT_FALSE(fs::exists(scoreFile));
        EXPECT_EQ(strays(), std::vector<std::string>{});

        playOn(5);

        ASSERT_EQ(chmod("data", 0755), 0);
        endRun(0);
        ASSERT_EQ(gameMode, HighScores);
        handleKey(enterKey, 0, 0);
        awaitSave(-1);
        EXPECT_EQ(readFile(scoreFile), c.after);
        EXPECT_EQ(strays(), std::vector<std::string>{});
    });
}

INSTANTIATE_TEST_SUITE_P(Folders, ReadOnlyData,
    testing::Values(ReadOnlyCase{"withATable", bytesA.c_str(), bytesAWithRun.c_str(), bytesAWithRun.c_str()},
        ReadOnlyCase{"withoutAFile", nullptr, nullptr, onlyTheRun.c_str()}),
    [](const testing::TestParamInfo<ReadOnlyCase>& info) { return std::string(info.param.name); });

// How the file is reached while the saver is killed.
struct KillCase {
    const char* name;
    const char* table;  // where the table lives
    bool named;         // named temporary files, as where unnamed ones cannot be made
    bool readOnly;      // data/ read-only, the saver a player: the file is written in place
};

void PrintTo(const KillCase& c, std::ostream* out)
{
    *out << c.name;
}

// The save_loop helper: it forks every saver it kills, so that a kill costs a fork, not a
// program's start. Its input takes the commands, its output gives the answers. Run as
// `player` when given.
class SaveLoop {
public:
    SaveLoop(const std::string& program, const std::string& counter, const char* mode, const TestPlayer* player)
    {
        // A helper that has gone is told by its answers, not by a signal.
        std::signal(SIGPIPE, SIG_IGN);
        int commands[2], answers[2];
        if (pipe2(commands, O_CLOEXEC) != 0)
            return;
        if (pipe2(answers, O_CLOEXEC) != 0) {
            close(commands[0]);
            close(commands[1]);
            return;
        }
        pid = fork();
        if (pid == 0) {
            dup2(commands[0], STDIN_FILENO);
            dup2(answers[1], STDOUT_FILENO);
            if (player && !becomePlayer(*player))
                _exit(126);
            execl(program.c_str(), program.c_str(), counter.c_str(), mode, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(commands[0]);
        close(answers[1]);
        to = commands[1];
        from = answers[0];
    }
    ~SaveLoop() { end(); }
    SaveLoop(const SaveLoop&) = delete;
    SaveLoop& operator=(const SaveLoop&) = delete;

    // A saver killed `micros` after it is about to save, waited for on the processor
    // ("spin") or asleep ("sleep"): "killed", else what the helper said or that it said nothing.
    std::string killOne(const char* how, std::int64_t micros)
    {
        const std::string command = std::string(how) + " " + std::to_string(micros) + "\n";
        if (to < 0 || write(to, command.data(), command.size()) != static_cast<ssize_t>(command.size()))
            return "no helper";
        std::string line;
        pollfd ready{from, POLLIN, 0};
        char byte = 0;
        while (poll(&ready, 1, answerMillis) == 1 && read(from, &byte, 1) == 1) {
            if (byte == '\n')
                return line;
            line += byte;
        }
        return "no answer (" + line + ")";
    }
    // Its input closed, the helper ends: its exit status, -1 if it had to be killed.
    int end()
    {
        if (pid <= 0)
            return -1;
        close(to);
        close(from);
        to = from = -1;
        int status = 0;
        pid_t ended = 0;
        for (int waited = 0; (ended = waitpid(pid, &status, WNOHANG)) == 0 && waited < answerMillis; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
        return ended == 0 || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
    }

private:
    static constexpr int answerMillis = 10000;
    pid_t pid = -1;
    int to = -1;
    int from = -1;
};

class KilledWhileSaving : public testing::TestWithParam<KillCase> {};

// Savers forked by a helper process, each killed with SIGKILL at a random moment while it
// saves A and B in turn: after every kill the file is one table or the other.
TEST_P(KilledWhileSaving, TheFileIsAlwaysTheOldTableOrTheNew)
{
    const KillCase c = GetParam();
    // Root writes into a read-only folder all the same: as root the saver runs as nobody.
    const std::optional<TestPlayer> player = c.readOnly ? testPlayer() : std::nullopt;
    if (c.readOnly && !player)
        GTEST_SKIP() << "a read-only folder needs a player who cannot override it, and there is no user nobody";
    WorkingFolder folder;
    const int kills = longTests() ? 3000 : 300;
    if (std::string(c.table) != scoreFile) {
        fs::create_directories(fs::path(c.table).parent_path());
        fs::create_symlink(fs::path("..") / c.table, scoreFile);
    }
    std::ofstream(c.table, std::ios::binary) << bytesA;
    const std::string counterPath = (folder.path / "saves").string();
    std::ofstream(counterPath, std::ios::binary) << std::string(sizeof(std::int64_t), '\0');
    if (c.readOnly) {
        ASSERT_EQ(chmod(folder.path.c_str(), 0755), 0);
        ASSERT_TRUE(giveToPlayer(counterPath));
        ASSERT_TRUE(giveToPlayer(c.table));
        ASSERT_EQ(chmod("data", 0555), 0);
    }
    const int counterFd = open(counterPath.c_str(), O_RDONLY);
    ASSERT_GE(counterFd, 0);
    auto completedSaves = [&] {
        std::int64_t n = 0;
        EXPECT_EQ(pread(counterFd, &n, sizeof n, 0), static_cast<ssize_t>(sizeof n));
        return n;
    };
    const char* mode = c.named ? "named" : "unnamed";
    // Run as nobody, the helper must lie where nobody may enter.
    const bool switched = player && player->switched;
    std::optional<ReachableCopy> reachable;
    if (switched) {
        reachable.emplace(LOFTLINE_SAVE_LOOP);
        ASSERT_FALSE(reachable->program.empty()) << "a copy of the helper under /tmp";
    }
    const std::string helper = reachable ? reachable->program : std::string(LOFTLINE_SAVE_LOOP);

    SaveLoop loop(helper, counterPath, mode, switched ? &*player : nullptr);
    const char* tableFolder = fs::path(c.table).parent_path() == "data" ? nullptr : "elsewhere";
    // Leftovers may only ever be the game's own hidden temporary files; they are counted
    // and cleared away.
    auto clearLeftovers = [&]() -> int {
        int found = 0;
        for (const char* where : {"data", tableFolder}) {
            if (!where)
                continue;
            for (const std::string& name : strays(where)) {
                EXPECT_TRUE(isSaveTemporary(name)) << where << "/" << name;
                fs::remove(fs::path(where) / name);
                ++found;
            }
        }
        return found;
    };

    // How long a save takes here, so that the kills fall across whole saves.
    ASSERT_EQ(loop.killOne("sleep", 300 * 1000), "killed") << "the first saver";
    const std::int64_t timed = completedSaves();
    ASSERT_GT(timed, 0);
    const auto saveTime = std::chrono::microseconds(300 * 1000 / timed);
    if (c.readOnly)
        chmod("data", 0755);
    clearLeftovers();
    if (c.readOnly)
        chmod("data", 0555);

    // Written in place, B over A leaves A's tail behind until the file is cut to length;
    // the reader stops after five records, so that still reads as B.
    const std::string bOverA = bytesB + bytesA.substr(bytesB.size());
    std::mt19937 random(20240607);
    std::uniform_int_distribution<std::int64_t> delay(0, 4 * saveTime.count());
    int heldA = 0, heldB = 0, heldBOverA = 0, midSave = 0, beforeFirstSave = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int k = 0; k < kills; ++k) {
        const std::int64_t savesBefore = completedSaves();
        ASSERT_EQ(loop.killOne("spin", delay(random)), "killed") << "the saver of kill " << k;

        const std::string held = readFile(c.table);
        if (held == bytesA)
            ++heldA;
        else if (held == bytesB)
            ++heldB;
        else if (c.readOnly && held == bOverA)
            ++heldBOverA;
        else
            FAIL() << "after kill " << k << " the file holds " << testing::PrintToString(held);
        if (c.table != std::string(scoreFile)) {
            ASSERT_TRUE(fs::is_symlink(scoreFile)) << "after kill " << k;
        }
        beforeFirstSave += completedSaves() == savesBefore;
        if (c.readOnly)
            chmod("data", 0755);
        midSave += clearLeftovers() > 0;
        if (c.readOnly)
            chmod("data", 0555);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::int64_t saves = completedSaves();
    close(counterFd);
    EXPECT_EQ(loop.end(), 0) << "the helper at the end of its input";

    // The file loads as the table it holds.
    loadHighScores();
    EXPECT_TRUE(tableIs(tableA) || tableIs(tableB));
    // The kills fell both before and after whole saves; where the temporary file has a
    // name while it is written, many fell while it was there.
    EXPECT_GT(heldA + heldBOverA, kills / 10);
    EXPECT_GT(heldB, kills / 10);
    if (c.named) {
        EXPECT_GT(midSave, kills / 10);
    }
    if (c.readOnly) {
        EXPECT_EQ(midSave, 0) << "a read-only folder takes no temporary file";
    }
    std::printf("%s: %d kills in %.1f s (a save takes about %lld us): the file held A %d times, "
                "B %d times, B over the tail of A %d times, nothing else; %d kills left a "
                "temporary file behind; %d came before the first save of their run; %lld saves "
                "completed\n",
        c.name, kills, seconds, static_cast<long long>(saveTime.count()), heldA, heldB, heldBOverA,
        midSave, beforeFirstSave, static_cast<long long>(saves));
    RecordProperty("kills", kills);
    RecordProperty("held_a", heldA);
    RecordProperty("held_b", heldB);
    RecordProperty("left_temporary_file", midSave);
    // A player's own read-only folder can be emptied only once it may be written again.
    if (c.readOnly)
        chmod("data", 0755);
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledWhileSaving,
    testing::Values(KillCase{"APlainFile", scoreFile, false, false},
        KillCase{"NamedTemporaries", scoreFile, true, false},
        KillCase{"ALinkElsewhere", "elsewhere/scores.dat", false, false},
        KillCase{"AReadOnlyFolder", scoreFile, false, true}),
    [](const testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

}
