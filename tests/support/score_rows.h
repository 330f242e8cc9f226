#pragma once
// A row of the high-score table as the tests write and read it, in the game's memory or in
// its file (initials and score, a line each): the one type every test of the table uses.
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

struct ScoreRow {
    std::string initials;
    long long score = 0;
    bool operator==(const ScoreRow& other) const { return initials == other.initials && score == other.score; }
    bool operator!=(const ScoreRow& other) const { return !(*this == other); }
};

inline void PrintTo(const ScoreRow& row, std::ostream* out)
{
    *out << '"' << row.initials << "\" " << row.score;
}

inline std::string scoreFileOf(const std::vector<ScoreRow>& rows)
{
    std::string text;
    for (const ScoreRow& row : rows)
        text += row.initials + "\n" + std::to_string(row.score) + "\n";
    return text;
}

inline std::vector<ScoreRow> scoreRowsOf(const std::string& file)
{
    std::vector<ScoreRow> rows;
    std::istringstream in(file);
    ScoreRow row;
    while (in >> row.initials >> row.score)
        rows.push_back(row);
    return rows;
}

// The score of the row with those initials, or -1.
inline long long scoreOf(const std::string& file, const std::string& initials)
{
    for (const ScoreRow& row : scoreRowsOf(file))
        if (row.initials == initials)
            return row.score;
    return -1;
}
