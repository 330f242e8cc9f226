// A second game saving between this one's start and its save: the save keeps the other
// game's table and enters this game's new entry in it by its score.
#include "ui_fixture.h"
#include "score_save.h"

#include "game/state.h"
#include "ui/input.h"
#include "ui/keys.h"
#include "ui/score_saver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr char scoreFile[] = "data/scores.dat";

using ScoreMerge = UiTest;

// As another game saves: a whole new file renamed over the old one.
void savedByAnotherGame(const std::string& bytes)
{
    writeFile("data/other", bytes);
    ASSERT_EQ(std::rename("data/other", scoreFile), 0);
}

// This game's run ends with the score and its entry is spelled B.. (one Down).
void endRunWith(std::int32_t finalScore)
{
    score = finalScore;
    gameOver();
    changeInitial(+1);
}

std::string bytesOf(const RowTable& table)
{
    std::string bytes;
    for (const ScoreRow& row : table)
        bytes += (row.initials.empty() ? "---" : row.initials) + "\n" + std::to_string(row.score) + "\n";
    return bytes;
}

const std::string startBytes = "ACE\n900\nBOB\n700\nCAT\n500\nDOG\n300\nEEL\n100\n";

TEST_F(ScoreMerge, TheOtherGamesTableStandsAndTheNewEntryGoesInByItsScore)
{
    struct Case {
        const char* name;
        const char* other;       // what the other game saved, nullptr: it did not
        std::int32_t score;      // this game's run
        const char* saved;       // the file afterwards, and the table on screen
        std::int32_t entryRow;   // where the new entry is now
    };
    const Case cases[] = {
        {"no other save", nullptr, 600, "ACE\n900\nBOB\n700\nBAA\n600\nCAT\n500\nDOG\n300\n", 2},
        {"the other entry above", "ACE\n900\nOTH\n800\nBOB\n700\nCAT\n500\nDOG\n300\n", 600,
            "ACE\n900\nOTH\n800\nBOB\n700\nBAA\n600\nCAT\n500\n", 3},
        {"the other entry below", "ACE\n900\nBOB\n700\nCAT\n500\nOTH\n400\nDOG\n300\n", 600,
            "ACE\n900\nBOB\n700\nBAA\n600\nCAT\n500\nOTH\n400\n", 2},
        {"an equal score saved first stands higher", "ACE\n900\nBOB\n700\nOTH\n600\nCAT\n500\nDOG\n300\n", 600,
            "ACE\n900\nBOB\n700\nOTH\n600\nBAA\n600\nCAT\n500\n", 3},
        {"no longer qualifies", "OT1\n990\nOT2\n980\nOT3\n970\nOT4\n960\nOT5\n950\n", 600,
            "OT1\n990\nOT2\n980\nOT3\n970\nOT4\n960\nOT5\n950\n", -1},
        // No table another game wrote: the file gets the table on screen, whole.
        {"the file removed", "", 600, "ACE\n900\nBOB\n700\nBAA\n600\nCAT\n500\nDOG\n300\n", 2},
        {"the file garbled", "\x01\x02 not a table\n", 600, "ACE\n900\nBOB\n700\nBAA\n600\nCAT\n500\nDOG\n300\n", 2},
        {"the file cut short", "ACE\n900\nOTH\n800\nBOB\n7", 600,
            "ACE\n900\nBOB\n700\nBAA\n600\nCAT\n500\nDOG\n300\n", 2},
        {"the file empty", "\n", 600, "ACE\n900\nBOB\n700\nBAA\n600\nCAT\n500\nDOG\n300\n", 2},
        {"a sixth record", "ACE\n900\nOTH\n800\nBOB\n700\nCAT\n500\nDOG\n300\nSIX\n1\n", 600,
            "ACE\n900\nBOB\n700\nBAA\n600\nCAT\n500\nDOG\n300\n", 2},
        {"the other game's table with CR LF", "ACE\r\n900\r\nOTH\r\n800\r\nBOB\r\n700\r\nCAT\r\n500\r\nDOG\r\n300\r\n",
            600, "ACE\n900\nOTH\n800\nBOB\n700\nBAA\n600\nCAT\n500\n", 3},
        {"no new entry", "ACE\n900\nOTH\n800\nBOB\n700\nCAT\n500\nDOG\n300\n", 50,
            "ACE\n900\nOTH\n800\nBOB\n700\nCAT\n500\nDOG\n300\n", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(scoreFile, startBytes);
        setTable(startTable);
        loadHighScores();
        endRunWith(c.score);
        if (c.other && *c.other)
            savedByAnotherGame(c.other);
        else if (c.other)
            std::remove(scoreFile);
        saveAndWait();
        EXPECT_EQ(readFile(scoreFile), c.saved);
        EXPECT_EQ(bytesOf(currentTable()), c.saved) << "the table on screen";
        EXPECT_EQ(newEntryIndex, c.entryRow);
    }
}

// What is on screen after a merge, and the next save of the same game, which finds the
// file as it left it.
TEST_F(ScoreMerge, TheMergedTableIsTheGamesOwnFromThenOn)
{
    writeFile(scoreFile, startBytes);
    loadHighScores();
    endRunWith(600);
    savedByAnotherGame("ACE\n900\nOTH\n800\nBOB\n700\nCAT\n500\nDOG\n300\n");
    saveAndWait();
    const RowTable merged = {{{"ACE", 900}, {"OTH", 800}, {"BOB", 700}, {"BAA", 600}, {"CAT", 500}}};
    EXPECT_EQ(currentTable(), merged);

    endRunWith(750);
    saveAndWait();
    EXPECT_EQ(readFile(scoreFile), "ACE\n900\nOTH\n800\nBAA\n750\nBOB\n700\nBAA\n600\n");
}

// A save that fails after finding another game's table leaves the table on screen as it
// was; the next save still enters the entry once.
TEST_F(ScoreMerge, AFailedMergeChangesNothingAndTheNextSaveEntersTheEntryOnce)
{
    writeFile(scoreFile, startBytes);
    loadHighScores();
    endRunWith(600);
    const RowTable before = currentTable();
    const std::string other = "ACE\n900\nOTH\n800\nBOB\n700\nCAT\n500\nDOG\n300\n";
    savedByAnotherGame(other);
    {
        const FullDisk full;
        saveAndWait();
    }
    EXPECT_EQ(readFile(scoreFile), other);
    EXPECT_EQ(currentTable(), before);

    saveAndWait();
    EXPECT_EQ(readFile(scoreFile), "ACE\n900\nOTH\n800\nBOB\n700\nBAA\n600\nCAT\n500\n");
    saveAndWait();
    EXPECT_EQ(readFile(scoreFile), "ACE\n900\nOTH\n800\nBOB\n700\nBAA\n600\nCAT\n500\n");
}

}

namespace {

// Another process holding the folder's lock, as a game stopped in the middle of its save.
class HeldLock {
public:
    HeldLock() : fd(open("data", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        EXPECT_EQ(flock(fd, LOCK_EX), 0);
    }
    ~HeldLock() { release(); }
    void release()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

private:
    int fd;
};

using ScoreSave = UiTest;

// The save waits for the lock as long as it is held, and never writes without it; the
// game goes on meanwhile: a run ends, Enter comes again. Once the lock is free the file
// gets every entry and the table on screen keeps the one being spelled.
TEST_F(ScoreSave, AWaitingSaveGoesOnOnceTheLockIsFreeAndKeepsWhatCameMeanwhile)
{
    writeFile(scoreFile, startBytes);
    loadHighScores();
    HeldLock lock;
    endRunWith(600);
    saveHighScores();
    EXPECT_FALSE(awaitSave(300));
    EXPECT_FALSE(finishSave());
    EXPECT_EQ(readFile(scoreFile), startBytes) << "written without the lock";

    // The next run ends while the save still waits, and another game saves its table.
    endRunWith(800);
    const RowTable spelling = currentTable();
    const int row = newEntryIndex;
    ASSERT_EQ(row, 1);
    lock.release();
    ASSERT_TRUE(awaitSave(-1));
    EXPECT_EQ(readFile(scoreFile), "ACE\n900\nBOB\n700\nBAA\n600\nCAT\n500\nDOG\n300\n");
    EXPECT_EQ(currentTable(), spelling);
    EXPECT_EQ(newEntryIndex, row);

    HeldLock again;
    saveHighScores();
    saveHighScores();
    again.release();
    ASSERT_TRUE(awaitSave(-1));
    EXPECT_EQ(readFile(scoreFile), "ACE\n900\nBAA\n800\nBOB\n700\nBAA\n600\nCAT\n500\n");
}

// A data folder made after start-up is saved into; a link made in its place is not.
TEST_F(ScoreSave, AFolderMadeAfterStartUpIsSavedInto)
{
    for (bool asLink : {false, true}) {
        SCOPED_TRACE(asLink ? "a link" : "a folder");
        std::filesystem::remove_all("data");
        std::filesystem::remove_all("elsewhere");
        forgetScoreFile();
        setTable(startTable);
        loadHighScores();
        endRunWith(600);
        if (asLink) {
            std::filesystem::create_directory("elsewhere");
            std::filesystem::create_directory_symlink("elsewhere", "data");
        } else {
            std::filesystem::create_directory("data");
        }
        saveAndWait();
        if (asLink) {
            EXPECT_EQ(namesIn("elsewhere"), std::vector<std::string>{});
        } else {
            EXPECT_EQ(readFile(scoreFile), "BAA\n600\n---\n0\n---\n0\n---\n0\n---\n0\n");
        }
    }
}

// Another process holding the folder's lock for a while, or until release(), then ending,
// which frees it.
class LockHolder {
public:
    explicit LockHolder(int millis)
    {
        int ready[2], hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0)
            return;
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            close(hold[1]);
            const int fd = open("data", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const bool held = flock(fd, LOCK_EX) == 0;
            if (write(ready[1], "x", held ? 1 : 0) < 0) {
            }
            pollfd until{hold[0], POLLIN, 0};
            poll(&until, 1, millis);
            _exit(0);
        }
        char byte;
        holding = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        close(ready[1]);
        close(hold[0]);
        releasing = hold[1];
    }
    ~LockHolder() { release(); }
    void release()
    {
        if (releasing >= 0)
            close(releasing);
        releasing = -1;
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        pid = -1;
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool holding = false;

private:
    pid_t pid = -1;
    int releasing = -1;
};

// Escape while a save waits ends the game once the save is done; a lock held on with
// nothing moving in the folder for 5 s loses the entry, as Escape before Enter does: the
// game says so, and the file is as it was. That holder lets go once the game is gone (or
// after 20 s, which only a game that never gives up sees).
TEST_F(ScoreSave, EscapeWhileASaveWaitsEndsTheGameOnceItIsDone)
{
    struct Case {
        const char* name;
        int heldMillis;
        const char* after;
        const char* says;
    };
    const Case cases[] = {
        {"freed after a second", 1000, "ACE\n900\nBOB\n700\nBAA\n600\nCAT\n500\nDOG\n300\n", "^$"},
        {"held until the game is gone", 20000, startBytes.c_str(), "not saved to .*/data/scores.dat: the saves in its folder have not moved on for 5 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(scoreFile, startBytes);
        forgetScoreFile();
        loadHighScores();
        endRunWith(600);
        LockHolder holder(c.heldMillis);
        ASSERT_TRUE(holder.holding);
        EXPECT_EXIT(
            {
                keepConfirmedScoresAtExit();
                handleKey(enterKey, 0, 0);
                handleKey(escapeKey, 0, 0);
            },
            ::testing::ExitedWithCode(0), c.says);
        holder.release();
        EXPECT_EQ(readFile(scoreFile), c.after);
    }
}

}
