#pragma once
// A real run in the physics world on the test clock, with the aim and the camera at known
// values, and everything a key (or a pad's button standing for one) can change read in one
// go, so that a case also shows what a press leaves alone.
#include "ui_fixture.h"

#include "app/window_mode.h"
#include "audio/sound.h"
#include "game/state.h"
#include "platform/clock.h"
#include "render/frame.h"
#include "ui/menu.h"
#include "world/ramp.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

struct Observed {
    GameMode mode;
    bool detail, chase, aiming, rampPlaced;
    std::int32_t distance;
    float height;
    std::int32_t selection;
    std::string entry;
    std::int32_t cursor;
    bool saved;
    std::vector<std::string> sounds;
    std::int32_t timeLeft;
    bool paused, music, effects, fullScreen;
};

inline void expectSame(const Observed& got, const Observed& want)
{
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(got.detail, want.detail);
    EXPECT_EQ(got.chase, want.chase);
    EXPECT_EQ(got.aiming, want.aiming);
    EXPECT_EQ(got.rampPlaced, want.rampPlaced);
    EXPECT_EQ(got.distance, want.distance);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.selection, want.selection);
    EXPECT_EQ(got.entry, want.entry);
    EXPECT_EQ(got.cursor, want.cursor);
    EXPECT_EQ(got.saved, want.saved);
    EXPECT_EQ(got.sounds, want.sounds);
    EXPECT_EQ(got.timeLeft, want.timeLeft);
    EXPECT_EQ(got.paused, want.paused);
    EXPECT_EQ(got.music, want.music);
    EXPECT_EQ(got.effects, want.effects);
    EXPECT_EQ(got.fullScreen, want.fullScreen);
}

inline const char* modeName(GameMode mode)
{
    switch (mode) {
    case Playing: return "Playing";
    case TitleMenu: return "TitleMenu";
    case GameOverMenu: return "GameOverMenu";
    case HighScores: return "HighScores";
    }
    return "?";
}

class ControlsTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (!world)
            createWorld();
        setTestClock(1000);
        newRun();
        rampDistance = 150;
        rampHeight = 10.0f;
        rampMode = true;
        detailMode = true;
        chaseCamera = false;
        menuSelection = 0;
    }

    void TearDown() override
    {
        if (!isFullScreen())
            toggleFullScreen();
        destroyThing(ramp);
        rampMode = true;
        useRealClock();
        UiTest::TearDown();
    }

public:
    // The mode as a player reaches it; in the table the run scored and spells "BBB".
    void enter(GameMode mode, bool paused = false)
    {
        gameMode = mode;
        if (paused)
            pauseRun();
        if (mode == HighScores) {
            score = 40;
            gameOver();
            std::strcpy(highScoreInitials[0], "BBB");
            editCursor = 1;
        }
        timeLeft = 77;
        sounds.plays.clear();
    }

    Observed observe() const
    {
        // A save the key started is done on a thread of its own.
        awaitSave(-1);
        return {gameMode, detailMode, chaseCamera, rampMode, ramp != nullptr, rampDistance, rampHeight,
            menuSelection, highScoreInitials[0], editCursor, std::filesystem::exists("data/scores.dat"), played(),
            timeLeft, isPaused(), musicOn(), effectsOn(), isFullScreen()};
    }
};
