#pragma once
// A fresh run in the real physics world, on the test clock, with a fixed random seed.
#include "game/state.h"
#include "platform/clock.h"
#include "world/ball.h"
#include "world/bonus.h"
#include "world/obstacle.h"
#include "world/ramp.h"
#include "world/road.h"

#include <box2d/b2_world.h>
#include <gtest/gtest.h>

#include <cstdlib>

class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!world)
            createWorld();
        setTestClock(1000);
        std::srand(1);
        gameMode = TitleMenu;
        newRun();
    }

    void TearDown() override
    {
        if (ramp) {
            delete ramp;
            ramp = nullptr;
        }
        rampMode = true;
        useRealClock();
    }
};

#include "recording_sound_layer.h"

// The same, with a layer that records what the game plays.
class SoundRunTest : public RunTest {
protected:
    void SetUp() override
    {
        useSoundLayer(&sounds);
        initSound();
        sounds.plays.clear();
        RunTest::SetUp();
    }

    void TearDown() override
    {
        RunTest::TearDown();
        useSoundLayer(nullptr);
    }

    std::vector<std::string> played() const { return sounds.playedPaths(); }

    RecordingSoundLayer sounds;
};
