#pragma once
// Two high-score tables and the bytes of their files, written out here by hand.
#include "ui/highscores.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

struct ScoreRow {
    const char* initials;
    std::int32_t score;
};
using RowTable = std::array<ScoreRow, highScoreRows>;

// Of different lengths, so a file cut short or made of both cannot pass for either.
inline const RowTable tableA = {{{"ACE", 2147483647}, {"BOB", 1000000}, {"CAT", 5000},
    {"DOG", 20}, {"EEL", -2147483647 - 1}}};
inline const RowTable tableB = {{{"ZED", 9}, {"YAK", 8}, {"WOK", 7}, {"VAN", 6}, {"URN", 5}}};
// What the game holds before any file is read.
inline const RowTable startValues = {{{"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}};
inline const std::string bytesA = "ACE\n2147483647\nBOB\n1000000\nCAT\n5000\nDOG\n20\nEEL\n-2147483648\n";
inline const std::string bytesB = "ZED\n9\nYAK\n8\nWOK\n7\nVAN\n6\nURN\n5\n";

inline void setTable(const RowTable& table)
{
    for (int i = 0; i < highScoreRows; ++i) {
        std::memset(highScoreInitials[i], 0, initialsSize);
        std::strncpy(highScoreInitials[i], table[i].initials, initialsSize - 1);
        highScores[i] = table[i].score;
    }
}

inline bool tableIs(const RowTable& table)
{
    for (int i = 0; i < highScoreRows; ++i)
        if (std::strcmp(highScoreInitials[i], table[i].initials) != 0 || highScores[i] != table[i].score)
            return false;
    return true;
}
