#pragma once
// Each test in a fresh working folder holding an empty "data/", with a sound layer that
// records what is played, and the table at its start values with its file not yet looked
// for. The samples are loaded first, from the repository root where the tests start, and
// stay loaded after the move.
#include "test_files.h"
#include "recording_sound_layer.h"
#include "ui/highscores.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

struct Row {
    std::string initials;
    std::int32_t score;
    bool operator==(const Row& other) const
    {
        return initials == other.initials && score == other.score;
    }
};
using Table = std::array<Row, highScoreRows>;

inline void PrintTo(const Row& row, std::ostream* out)
{
    *out << '"' << row.initials << "\" " << row.score;
}

inline const Table startTable = {{{"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}};

inline Table currentTable()
{
    Table table;
    for (int i = 0; i < highScoreRows; ++i)
        table[i] = {highScoreInitials[i], highScores[i]};
    return table;
}

// Every byte of each field set, so that nothing of an earlier table is left behind.
inline void setTable(const Table& table)
{
    for (int i = 0; i < highScoreRows; ++i) {
        std::memset(highScoreInitials[i], 0, initialsSize);
        std::strncpy(highScoreInitials[i], table[i].initials.c_str(), initialsSize - 1);
        highScores[i] = table[i].score;
    }
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useSoundLayer(&sounds);
        initSound();
        sounds.plays.clear();
        previousDir = std::filesystem::current_path();
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        std::filesystem::create_directory(dir + "/data");
        std::filesystem::current_path(dir);
        setTable(startTable);
        forgetScoreFile();
        newEntryIndex = -1;
        editCursor = 0;
    }

    void TearDown() override
    {
        std::filesystem::current_path(previousDir);
        removeTree(dir);
        useSoundLayer(nullptr);
    }

    std::vector<std::string> played() const { return sounds.playedPaths(); }

    RecordingSoundLayer sounds;
    std::string dir;
    std::filesystem::path previousDir;
};
