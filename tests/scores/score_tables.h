#pragma once
// The game's high-score table in the tests' rows: set, read back and compared, and two
// tables with the bytes of their files, written out here by hand.
#include "../support/score_rows.h"
#include "ui/highscores.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

using RowTable = std::array<ScoreRow, highScoreRows>;

// Of different lengths, so a file cut short or made of both cannot pass for either.
inline const RowTable tableA = {{{"ACE", 2147483647}, {"BOB", 1000000}, {"CAT", 5000},
    {"DOG", 20}, {"EEL", -2147483647 - 1}}};
inline const RowTable tableB = {{{"ZED", 9}, {"YAK", 8}, {"WOK", 7}, {"VAN", 6}, {"URN", 5}}};
// What the game holds before any file is read.
inline const RowTable startTable = {{{"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}};
inline const std::string bytesA = "ACE\n2147483647\nBOB\n1000000\nCAT\n5000\nDOG\n20\nEEL\n-2147483648\n";
inline const std::string bytesB = "ZED\n9\nYAK\n8\nWOK\n7\nVAN\n6\nURN\n5\n";

// Every byte of each field set, so that nothing of an earlier table is left behind.
inline void setTable(const RowTable& table)
{
    for (int i = 0; i < highScoreRows; ++i) {
        std::memset(highScoreInitials[i], 0, initialsSize);
        std::strncpy(highScoreInitials[i], table[i].initials.c_str(), initialsSize - 1);
        highScores[i] = static_cast<std::int32_t>(table[i].score);
    }
}

inline RowTable currentTable()
{
    RowTable table;
    for (int i = 0; i < highScoreRows; ++i)
        table[i] = {highScoreInitials[i], highScores[i]};
    return table;
}

inline bool tableIs(const RowTable& table)
{
    return currentTable() == table;
}
