#pragma once
// Each test in a fresh working folder holding an empty "data/", with a sound layer that
// records what is played, and the table at its start values with its file not yet looked
// for. The samples are loaded first, from the repository root where the tests start, and
// stay loaded after the move.
#include "test_files.h"
#include "recording_sound_layer.h"
#include "ui/highscores.h"
#include "../scores/score_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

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
