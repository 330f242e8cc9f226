#include "ui/highscores.h"

#include "audio/sound.h"
#include "game/state.h"
#include "platform/small_file.h"
#include "ui/menu.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

std::int32_t highScores[highScoreRows] = {0, 0, 0, 0, 0};
char highScoreInitials[highScoreRows][initialsSize] = {};
// No entry until the first gameOver, so the arrows have nothing to edit.
std::int32_t newEntryIndex = -1;
std::int32_t editCursor = 0;

namespace {
constexpr int initialsLength = initialsSize - 1;
constexpr char newInitials[initialsSize] = "AAA";
// Written for empty initials: an empty line would put a reader that always takes three
// characters out of step, and this reads back as empty.
constexpr char noInitials[] = "---";

// Three characters of initials, a line end, up to eleven of a signed 32-bit score, a line end.
constexpr std::size_t recordLength = initialsLength + 1 + 11 + 1;
constexpr std::size_t tableTextSize = highScoreRows * recordLength + 1;
// A table takes under a hundred bytes; nothing past this is ever looked at.
constexpr std::size_t readLimit = 64 * 1024;

SmallFile scoreFile("data/scores.dat", readLimit);

// The rows as the globals hold them, so that a table read from the file now can be set
// beside the one on screen.
struct Table {
    std::int32_t scores[highScoreRows] = {};
    char initials[highScoreRows][initialsSize] = {};
};

bool sameRow(const Table& a, int i, const Table& b, int j)
{
    return a.scores[i] == b.scores[j] && std::strncmp(a.initials[i], b.initials[j], initialsSize) == 0;
}

Table shownTable()
{
    Table table;
    std::memcpy(table.scores, highScores, sizeof highScores);
    std::memcpy(table.initials, highScoreInitials, sizeof highScoreInitials);
    return table;
}

void show(const Table& table)
{
    std::memcpy(highScores, table.scores, sizeof highScores);
    std::memcpy(highScoreInitials, table.initials, sizeof highScoreInitials);
}

// The table as this game last read or wrote the file, and those bytes (none where there
// was no file): a save that finds other bytes there knows another game has saved since.
Table knownTable;
std::string knownBytes;
bool knownFile = false;

// Set when start-up found a score file but could not read it: its table was never shown,
// so no save may replace it.
bool scoreFileUnread = false;

// Puts a score below every row with an equal or higher one, if it beats the last row;
// the last row falls out. The row it went to, or -1.
int enter(Table& table, std::int32_t score, const char* initials)
{
    constexpr int last = highScoreRows - 1;
    if (score <= table.scores[last])
        return -1;
    int p = last;
    while (p > 0 && score > table.scores[p - 1])
        --p;
    for (int k = last; k > p; --k) {
        table.scores[k] = table.scores[k - 1];
        std::memcpy(table.initials[k], table.initials[k - 1], initialsSize);
    }
    table.scores[p] = score;
    std::memset(table.initials[p], 0, initialsSize);
    std::memcpy(table.initials[p], initials, strnlen(initials, initialsLength));
    return p;
}

// One line end, so that CR LF counts as one character, as a text stream on Windows
// folds it. Whatever else stands there is dropped unseen.
void skipLineEnd(std::istream& in)
{
    if (in.get() == '\r' && in.peek() == '\n')
        in.get();
}

// Up to three characters; a line end (LF or CR LF) before the third ends the initials and
// is taken with them. The field keeps its characters when nothing is left to read.
void readInitials(std::istream& in, char* field)
{
    char letters[initialsSize] = {};
    int count = 0;
    bool readAny = false, lineEnded = false;
    while (count < initialsLength && !lineEnded) {
        int c = in.get();
        if (c == std::char_traits<char>::eof())
            break;
        readAny = true;
        if (c == '\n' || (c == '\r' && in.peek() == '\n' && in.get() == '\n'))
            lineEnded = true;
        else
            letters[count++] = static_cast<char>(c);
    }
    if (!readAny)
        return;
    if (count == initialsLength)
        skipLineEnd(in);
    // A carriage return at the end is line-end debris, and could not be written back.
    std::size_t length = strnlen(letters, initialsLength);
    while (length > 0 && letters[length - 1] == '\r')
        --length;
    if (length == initialsLength && std::memcmp(letters, noInitials, initialsLength) == 0)
        length = 0;
    std::memset(field, 0, initialsSize);
    std::memcpy(field, letters, length);
}

// Rows after the first failed read keep what the table held.
void readTable(const std::string& bytes, Table& table)
{
    std::istringstream in(bytes);
    for (int row = 0; row < highScoreRows; ++row) {
        readInitials(in, table.initials[row]);
        // A failed extraction stores 0 or a limit; the row keeps its score instead.
        std::int32_t value = 0;
        if (in >> value)
            table.scores[row] = value;
        skipLineEnd(in);
    }
}

std::string formatTable(const Table& table)
{
    char text[tableTextSize];
    std::size_t length = 0;
    for (int row = 0; row < highScoreRows; ++row) {
        const char* initials = table.initials[row][0] == '\0' ? noInitials : table.initials[row];
        int n = std::snprintf(text + length, sizeof text - length, "%.3s\n%d\n", initials, table.scores[row]);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof text - length)
            break;
        length += static_cast<std::size_t>(n);
    }
    return std::string(text, length);
}

// Another game saved since this one last read or wrote the file: its table stands, and
// the rows this game has made since (those on screen that the known table lacks, which
// is the new entry) are entered in it by their scores. The new entry's row follows it.
Table mergedWith(const Table& onDisk, int& entryRow)
{
    const Table shown = shownTable();
    Table merged = onDisk;
    bool known[highScoreRows] = {};
    const int entry = entryRow;
    entryRow = -1;
    for (int row = 0; row < highScoreRows; ++row) {
        bool seen = false;
        for (int k = 0; k < highScoreRows && !seen; ++k)
            if (!known[k] && sameRow(shown, row, knownTable, k))
                known[k] = seen = true;
        if (seen)
            continue;
        const int p = enter(merged, shown.scores[row], shown.initials[row]);
        if (entryRow >= p && p >= 0 && ++entryRow == highScoreRows)
            entryRow = -1;
        if (row == entry)
            entryRow = p;
    }
    return merged;
}
}

void useNamedSaveTemporaries(bool named)
{
    scoreFile.useNamedTemporaries(named);
}

void forgetScoreFile()
{
    scoreFile.forget();
    knownTable = Table();
    knownBytes.clear();
    knownFile = false;
    scoreFileUnread = false;
}

void loadHighScores()
{
    gameMode = TitleMenu;
    std::string bytes;
    const SmallFile::Reading reading = scoreFile.open(bytes);
    scoreFileUnread = reading == SmallFile::Reading::Unread;
    knownFile = reading == SmallFile::Reading::Read;
    knownBytes = bytes;
    Table table = shownTable();
    if (knownFile)
        readTable(bytes, table);
    show(table);
    knownTable = table;
}

void saveHighScores()
{
    if (scoreFileUnread)
        return;
    Table saved;
    std::string text;
    int entryRow = newEntryIndex;
    // Under the lock: the table on disk now, which another game may have written since.
    const SmallFile::Outcome outcome = scoreFile.replace([&](const std::string* now, std::string& out) {
        saved = shownTable();
        if (now ? !knownFile || *now != knownBytes : knownFile) {
            Table onDisk;
            if (now)
                readTable(*now, onDisk);
            saved = mergedWith(onDisk, entryRow);
        }
        out = text = formatTable(saved);
    });
    // A failed save leaves the table on screen as it was.
    if (outcome != SmallFile::Outcome::Done)
        return;
    show(saved);
    newEntryIndex = entryRow;
    knownTable = saved;
    knownBytes = text;
    knownFile = true;
}

void gameOver()
{
    menuSelection = 0;
    playSound(gameOverSound);
    gameMode = HighScores;
    Table table = shownTable();
    newEntryIndex = enter(table, score, newInitials);
    show(table);
    if (newEntryIndex >= 0)
        editCursor = 0;
}

void changeInitial(int step)
{
    if (newEntryIndex < 0)
        return;
    char& letter = highScoreInitials[newEntryIndex][editCursor];
    int next = letter + step;
    if (next < 'A')
        next = 'Z';
    else if (next > 'Z')
        next = 'A';
    letter = static_cast<char>(next);
    playSound(menuSelectSound);
}

void moveEditCursor(int step)
{
    if (newEntryIndex < 0)
        return;
    int next = editCursor + step;
    if (next >= 0 && next < initialsLength)
        editCursor = next;
    playSound(menuSelectSound);
}
