#pragma once
// The high-score table as rows and as the bytes of its file, and how a table another game
// saved meets this one's. Nothing here touches a file.
#include <cstdint>
#include <string>

// The five best runs, row 0 the best; of two equal scores the older stands higher.
constexpr int highScoreRows = 5;
// Three letters and a terminator that is never edited.
constexpr int initialsSize = 4;

struct ScoreTable {
    std::int32_t scores[highScoreRows] = {};
    char initials[highScoreRows][initialsSize] = {};

    bool operator==(const ScoreTable& other) const;
    bool operator!=(const ScoreTable& other) const { return !(*this == other); }
};

// Reads the records over the table; rows after the first failed read keep what it held.
// LF and CR LF both end a line.
void readScoreTable(const std::string& bytes, ScoreTable& table);
// True only for five whole records as a game writes them: each an initials line of one to
// three characters and a score line in plain decimal, and nothing after the fifth.
bool isWrittenTable(const std::string& bytes);
// The records of the table, empty initials as "---".
std::string formatScoreTable(const ScoreTable& table);
// Puts a score below every row with an equal or higher one, if it beats the last row;
// the last row falls out. The row it went to, or -1.
int enterScore(ScoreTable& table, std::int32_t score, const char* initials);
// The rows of shown that known lacks (those made since known was read) entered by their
// scores in onDisk, which stands otherwise. entryRow, a row of shown, becomes its row in
// the result, or -1 when it fell out or was no new row.
ScoreTable mergeScoreTables(const ScoreTable& onDisk, const ScoreTable& known, const ScoreTable& shown, int& entryRow);
