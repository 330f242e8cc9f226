// "data/scores.dat" as real files in the test's working folder.
#include "ui_fixture.h"
#include "score_save.h"

#include "game/state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <optional>
#include <random>

namespace fs = std::filesystem;

namespace {

// Checks the score table's way to disk and back through the game's own saveHighScores and
// loadHighScores. The tests set the table in memory or write raw bytes to the file, run a save or
// a load, then compare bytes, table and folder listing. A save is waited for before its result is
// looked at, because it finishes after the call that starts it. The choice between named and
// unnamed temporaries outlives a loop, so the tests that change it end by switching it off.
constexpr char scoreFile[] = "data/scores.dat";

using ScoreFile = UiTest;

const RowTable lettersTable = {{{"ABC", 1234}, {"XYZ", 999}, {"QQQ", 0}, {"MID", -7}, {"LOW", -2147483647 - 1}}};

// Expects bare LF ends: text that already has CR LF would come out with two carriage returns
// before the newline.
std::string withCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

RowTable loaded()
{
    setTable(startTable);
    loadHighScores();
    return currentTable();
}

TEST_F(ScoreFile, RecordsAreByteExact)
{
    struct Case {
        const char* name;
        RowTable table;
        std::string bytes;
    };
    const Case cases[] = {
        {"three-letter rows", lettersTable,
            "ABC\n1234\nXYZ\n999\nQQQ\n0\nMID\n-7\nLOW\n-2147483648\n"},
        {"the start values", startTable, "---\n0\n---\n0\n---\n0\n---\n0\n---\n0\n"},
        {"short initials", {{{"AB", 5}, {"A", 4}, {"", 3}, {"ZZZ", 2147483647}, {"", 0}}},
            "AB\n5\nA\n4\n---\n3\nZZZ\n2147483647\n---\n0\n"},
    };
    // Unnamed temporary files where the file system has them, named ones elsewhere.
    for (bool named : {false, true}) {
        useNamedSaveTemporaries(named);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (named ? ", named temporary" : ""));
            setTable(c.table);
            saveAndWait();
            EXPECT_EQ(readFile(scoreFile), c.bytes);
            EXPECT_EQ(namesIn("data"), std::vector<std::string>{"scores.dat"});
        }
    }
    useNamedSaveTemporaries(false);
}

// Files of the plain format however they were written: with empty lines for empty
// initials, as an ordinary text stream writes them; by earlier versions of this game,
// which wrote "---" for them; and by hand.
TEST_F(ScoreFile, EveryFileOfTheFormatReadsAsItWasWritten)
{
    struct Case {
        const char* name;
        std::string bytes;
        RowTable table;
    };
    const RowTable oneEntry = {{{"ABC", 500}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}};
    const Case cases[] = {
        {"empty lines for empty initials", "ABC\n500\n\n0\n\n0\n\n0\n\n0\n", oneEntry},
        {"empty lines with CR LF", "ABC\r\n500\r\n\r\n0\r\n\r\n0\r\n\r\n0\r\n\r\n0\r\n", oneEntry},
        {"empty rows in between", "\n9\nABC\n8\n\r\n7\nXYZ\n6\n\n5\n",
            {{{"", 9}, {"ABC", 8}, {"", 7}, {"XYZ", 6}, {"", 5}}}},
        {"the empty-initials marker", "ABC\n500\n---\n0\n---\n0\n---\r\n0\r\n---\n0\n", oneEntry},
        {"short initials", "AB\n5\nA\r\n4\nAB-\n3\nA--\n2\n--\n1\n",
            {{{"AB", 5}, {"A", 4}, {"AB-", 3}, {"A--", 2}, {"--", 1}}}},
        {"odd characters", "A-B\n50\nab\n40\nA B\n30\n-A-\n20\n\xc3\xa9\n10\n",
            {{{"A-B", 50}, {"ab", 40}, {"A B", 30}, {"-A-", 20}, {"\xc3\xa9", 10}}}},
        {"a carriage return inside", "A\rB\n3\nC\r\r\n2\n", {{{"A\rB", 3}, {"C", 2}, {"", 0}, {"", 0}, {"", 0}}}},
        {"longer lines and blanks", "ABCD\n 5\nXYZ\n\t-6 \n", {{{"ABC", 5}, {"XYZ", -6}, {"", 0}, {"", 0}, {"", 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(scoreFile, c.bytes);
        EXPECT_EQ(loaded(), c.table);
        saveAndWait();
        EXPECT_EQ(loaded(), c.table) << "saved and read again:\n" << readFile(scoreFile);
    }
}

TEST_F(ScoreFile, EverySavedTableReadsBackUnchangedWithEitherLineEnd)
{
    const RowTable tables[] = {
        lettersTable,
        startTable,
        {{{"KEY", 40}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}},
        {{{"", 9}, {"AAA", 8}, {"", 7}, {"ZZZ", 6}, {"", 5}}},
        {{{"AB", 3}, {"A", 2}, {"A", 2}, {"", -1}, {"Q", 2147483647}}},
    };
    for (const RowTable& table : tables) {
        SCOPED_TRACE(::testing::PrintToString(table));
        setTable(table);
        saveAndWait();
        const std::string lf = readFile(scoreFile);
        EXPECT_EQ(loaded(), table);
        writeFile(scoreFile, withCrLf(lf));
        EXPECT_EQ(loaded(), table);
    }
}

TEST_F(ScoreFile, LoadingEntersTheTitleMenu)
{
    // Starts from another mode, so the check cannot pass merely because the title menu was already
    // set.
    gameMode = Playing;
    loadHighScores();
    EXPECT_EQ(gameMode, TitleMenu);
}

// Rows are filled up to the first failed read; the rest keep their start values.
TEST_F(ScoreFile, BadFilesFillRowsUpToTheFirstFailedRead)
{
    const std::string thousands(5000, '9');
    struct Case {
        const char* name;
        std::string bytes;
        RowTable table;
    };
    const Case cases[] = {
        {"empty", "", startTable},
        {"truncated in a score", "ABC\n1234\nXYZ\n99", {{{"ABC", 1234}, {"XYZ", 99}, {"", 0}, {"", 0}, {"", 0}}}},
        {"truncated in initials", "ABC\n1234\nXY", {{{"ABC", 1234}, {"XY", 0}, {"", 0}, {"", 0}, {"", 0}}}},
        {"no number", "ABC\nmany\nXYZ\n5\n", {{{"ABC", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}}},
        {"binary bytes", std::string("\xfe\xed\xfa\xce\x00\x01\x02\x03", 8),
            {{{"\xfe\xed\xfa", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}}},
        {"a line of thousands of letters", std::string(5000, 'W') + "\n5\n",
            {{{"WWW", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}}},
        {"a number of thousands of digits", "ABC\n" + thousands + "\nXYZ\n5\n",
            {{{"ABC", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}}},
        {"above the int range", "ABC\n7\nBIG\n2147483648\nXYZ\n5\n",
            {{{"ABC", 7}, {"BIG", 0}, {"", 0}, {"", 0}, {"", 0}}}},
        {"below the int range", "LOW\n-2147483649\n", {{{"LOW", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}}},
        {"nothing after five records", "AAA\n5\nBBB\n4\nCCC\n3\nDDD\n2\nEEE\n1\nFFF\n9\n",
            {{{"AAA", 5}, {"BBB", 4}, {"CCC", 3}, {"DDD", 2}, {"EEE", 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(scoreFile, c.bytes);
        EXPECT_EQ(loaded(), c.table);
    }
}

TEST_F(ScoreFile, RandomBytesNeverBreakTheTable)
{
    // The fixed seed gives the same inputs on every run, so a failure can be repeated.
    std::mt19937 random(20261218);
    for (int i = 0; i < 300; ++i) {
        // Lengths run from 0 to 199, so the empty file can come up too.
        std::string bytes(random() % 200, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random() % 256);
        writeFile(scoreFile, bytes);
        loaded();
        // Only termination is checked, since random bytes have no expected table. The last byte of
        // a row must stay zero for its initials to be usable as a C string.
        for (int row = 0; row < highScoreRows; ++row)
            ASSERT_EQ(highScoreInitials[row][initialsSize - 1], '\0');
    }
}

TEST_F(ScoreFile, WhatIsNoPlainFileLeavesTheStartValues)
{
    fs::create_directory(scoreFile);
    EXPECT_EQ(loaded(), startTable);
    // The name has to be free both for the case of no file and for mkfifo, which fails on an
    // existing name.
    fs::remove(scoreFile);

    EXPECT_EQ(loaded(), startTable) << "no file at all";

    // A FIFO with no writer would block an ordinary open; the alarm ends a hang.
    ASSERT_EQ(mkfifo(scoreFile, 0644), 0);
    // The statement runs in a child process, so the alarm ends only that child. Death by the
    // signal is not an exit with code 0, so a hang fails the test instead of stopping the whole
    // run.
    EXPECT_EXIT(
        {
            alarm(5);
            _exit(loaded() == startTable ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ScoreFile, AnUnreadableFileLeavesTheStartValues)
{
    // The saved table differs from the start values, so a read that got through despite the
    // permissions would show.
    setTable(lettersTable);
    saveAndWait();
    ASSERT_EQ(chmod(scoreFile, 0), 0);
    // Root reads anything, so the reading is done as the player; the folder lets them in.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod("data", 0755), 0);
    // The change of user stays in the child and the other tests keep their rights. The exit codes
    // tell the failures apart: 2 when the player could not be found or become, 3 when the file is
    // still readable and the case would prove nothing, 1 when the loaded table is wrong.
    EXPECT_EXIT(
        {
            const std::optional<TestPlayer> player = testPlayer();
            if (!player || (player->switched && !becomePlayer(*player)))
                _exit(2);
            if (access(scoreFile, R_OK) == 0)
                _exit(3);
            _exit(loaded() == startTable ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The file always holds the old table or the new one: a write that fails leaves the old
// file whole, no temporary file behind and the table in memory as it was.
TEST_F(ScoreFile, AFailedSaveLeavesTheOldFile)
{
    setTable(lettersTable);
    saveAndWait();
    const std::string old = readFile(scoreFile);
    const RowTable newer = {{{"NEW", 9000}, {"ABC", 1234}, {"XYZ", 999}, {"QQQ", 0}, {"MID", -7}}};
    setTable(newer);

    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        useNamedSaveTemporaries(named);
        {
            const FullDisk full;
            saveAndWait();
        }

        EXPECT_EQ(readFile(scoreFile), old);
        EXPECT_EQ(namesIn("data"), std::vector<std::string>{"scores.dat"});
        EXPECT_EQ(currentTable(), newer);
    }
    useNamedSaveTemporaries(false);

    saveAndWait();
    EXPECT_EQ(loaded(), newer) << "the next save goes through";
}

TEST_F(ScoreFile, ASaveThatCannotReplaceTheFileChangesNothing)
{
    // A plain file cannot be renamed over a directory, and the entry inside shows that the
    // directory was not emptied or replaced either.
    fs::create_directories(std::string(scoreFile) + "/inside");
    setTable(lettersTable);
    saveAndWait();
    EXPECT_TRUE(fs::is_directory(scoreFile));
    EXPECT_TRUE(fs::exists(std::string(scoreFile) + "/inside"));
    EXPECT_EQ(namesIn("data"), std::vector<std::string>{"scores.dat"});
    EXPECT_EQ(currentTable(), lettersTable);

    fs::remove_all("data");
    saveAndWait();
    EXPECT_FALSE(fs::exists("data")) << "without its folder the file is not written";
}

// Root saving a player's table, say once under sudo, leaves the file the player's.
TEST_F(ScoreFile, ReplacingKeepsTheFilePermissionsAndOwner)
{
    // Creates the file, so that there are permissions and an owner to keep.
    saveAndWait();
    ASSERT_EQ(chmod(scoreFile, 0640), 0);
    constexpr uid_t nobody = 65534;
    // Giving a file to another user takes root's rights, so without them only the permission bits
    // are checked.
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(chown(scoreFile, nobody, nobody), 0);
    }
    for (bool named : {false, true}) {
        useNamedSaveTemporaries(named);
        // The second pass saves a different table from the first, so a save that left the file
        // alone would fail the comparison as well as one that lost its permissions.
        setTable(named ? lettersTable : startTable);
        saveAndWait();
        EXPECT_EQ(loaded(), named ? lettersTable : startTable);
        struct stat info;
        ASSERT_EQ(stat(scoreFile, &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
        if (asRoot) {
            EXPECT_EQ(info.st_uid, nobody);
            EXPECT_EQ(info.st_gid, nobody);
        }
    }
    useNamedSaveTemporaries(false);
}

// A save killed between naming its file and the rename leaves that file; start-up removes
// such leftovers of the game's own, and nothing that merely looks like one.
TEST_F(ScoreFile, StartUpRemovesOnlyTheGamesOwnLeftovers)
{
    // The name a leftover must have: the dotted prefix and then exactly six letters or digits.
    const std::string leftover = "data/.loftline-save-Ab12Cd";
    // The near misses each break one part of that pattern: another prefix, five or seven
    // characters at the end, a hyphen among them, no leading dot. The last entry is a file inside
    // a directory whose own name fits.
    const std::vector<std::string> kept = {
        "data/.loftline-save-Zz99Yy",   // too young: a save may still be using it
        "data/scores.dat.Ab12Cd", "data/scores.dat.backup", "data/scores.dat.2023v1",
        "data/.loftline-save-Ab12C", "data/.loftline-save-Ab12Cd7", "data/.loftline-save-Ab-2Cd",
        "data/loftline-save-Ab12Cd", "data/.loftline-save-Xy34Zw/inside",
    };
    std::filesystem::create_directory("data/.loftline-save-Xy34Zw");
    for (const std::string& name : kept)
        writeFile(name, "AAA\n1\n");
    writeFile(leftover, "AAA\n1\n");
    // The link's name fits the pattern and its target is one of the kept files, so a clean-up that
    // followed the link would be caught by the content check below.
    std::filesystem::create_symlink("scores.dat.backup", "data/.loftline-save-Qq77Rr");
    const timespec hourAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    for (const std::string& name : kept) {
        // The first entry keeps its fresh time. Its name fits the pattern, so its age alone must
        // save it, and it has to stay first in the list.
        if (name != kept[0]) {
            ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), hourAgo, AT_SYMLINK_NOFOLLOW), 0);
        }
    }
    // Times are set after all the writing, since a write would make the file young again.
    ASSERT_EQ(utimensat(AT_FDCWD, leftover.c_str(), hourAgo, 0), 0);
    // Without the no-follow flag this would age the link's target and leave the link itself young.
    ASSERT_EQ(utimensat(AT_FDCWD, "data/.loftline-save-Qq77Rr", hourAgo, AT_SYMLINK_NOFOLLOW), 0);

    loadHighScores();
    EXPECT_FALSE(fs::exists(leftover));
    for (const std::string& name : kept)
        EXPECT_EQ(readFile(name), "AAA\n1\n") << name;
    EXPECT_TRUE(fs::is_symlink("data/.loftline-save-Qq77Rr"));
}

}
