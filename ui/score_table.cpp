#include "ui/score_table.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {
constexpr int initialsLength = initialsSize - 1;
// Written for empty initials: an empty line would put a reader that always takes three
// characters out of step, and this reads back as empty.
constexpr char noInitials[] = "---";
// Three characters of initials, a line end, up to eleven of a signed 32-bit score, a line end.
constexpr std::size_t recordLength = initialsLength + 1 + 11 + 1;
constexpr std::size_t tableTextSize = highScoreRows * recordLength + 1;

bool sameRow(const ScoreTable& a, int i, const ScoreTable& b, int j)
{
    return a.scores[i] == b.scores[j] && std::strncmp(a.initials[i], b.initials[j], initialsSize) == 0;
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

// One line from at, without its end (LF or CR LF); false when no line end follows.
bool takeLine(const std::string& bytes, std::size_t& at, std::string& line)
{
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos)
        return false;
    line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    at = end + 1;
    return true;
}

bool isPlainScore(const std::string& line)
{
    const std::size_t digits = line[0] == '-' ? 1 : 0;
    if (line.size() <= digits || line.size() > digits + 10 || (line[digits] == '0' && line.size() > digits + 1)
        || (digits && line == "-0"))
        return false;
    for (std::size_t i = digits; i < line.size(); ++i)
        if (line[i] < '0' || line[i] > '9')
            return false;
    const long long value = std::stoll(line);
    return value >= INT32_MIN && value <= INT32_MAX;
}
}

bool ScoreTable::operator==(const ScoreTable& other) const
{
    for (int row = 0; row < highScoreRows; ++row)
        if (!sameRow(*this, row, other, row))
            return false;
    return true;
}

void readScoreTable(const std::string& bytes, ScoreTable& table)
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

bool isWrittenTable(const std::string& bytes)
{
    std::size_t at = 0;
    std::string line;
    for (int row = 0; row < highScoreRows; ++row) {
        if (!takeLine(bytes, at, line) || line.empty() || line.size() > initialsLength
            || line.find('\0') != std::string::npos)
            return false;
        if (!takeLine(bytes, at, line) || !isPlainScore(line))
            return false;
    }
    return at == bytes.size();
}

std::string formatScoreTable(const ScoreTable& table)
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

int enterScore(ScoreTable& table, std::int32_t score, const char* initials)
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

ScoreTable mergeScoreTables(const ScoreTable& onDisk, const ScoreTable& known, const ScoreTable& shown, int& entryRow)
{
    ScoreTable merged = onDisk;
    bool matched[highScoreRows] = {};
    const int entry = entryRow;
    entryRow = -1;
    for (int row = 0; row < highScoreRows; ++row) {
        bool seen = false;
        for (int k = 0; k < highScoreRows && !seen; ++k)
            if (!matched[k] && sameRow(shown, row, known, k))
                matched[k] = seen = true;
        if (seen)
            continue;
        const int p = enterScore(merged, shown.scores[row], shown.initials[row]);
        if (entryRow >= p && p >= 0 && ++entryRow == highScoreRows)
            entryRow = -1;
        if (row == entry)
            entryRow = p;
    }
    return merged;
}
