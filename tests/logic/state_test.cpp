/*
 * Checks the calls that move the game between runs and modes. newRun() throws away the objects of
 * the old run and resets the counters, startRun() enters Playing, and enterTitleMenu() changes the
 * mode and selection but keeps the run. All of them work on globals, so each test first sets
 * values that differ from the expected ones.
 */
#include "run_fixture.h"

#include "ui/menu.h"

#include <box2d/b2_body.h>

namespace {

// Counts bodies in the global world, so one left over from an earlier run would show up here.
int bodyCount()
{
    return world->GetBodyCount();
}

TEST_F(RunTest, NewRunRebuildsEverythingAndReadsTheClockLast)
{
    struct Case {
        const char* name;
        bool withRamp, withObstacle, withBonus;
    };
    const Case cases[] = {
        {"nothing but ball and road", false, false, false},
        {"a placed ramp", true, false, false},
        {"an obstacle and a bonus", false, true, true},
        {"everything", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives the old road a body, which newRun() then has to remove for the final count to be
        // 1.
        road->extend();
        if (c.withRamp) {
            // A placed ramp goes with rampMode false, so both must be reset.
            rampMode = false;
            placeRamp();
        }
        if (c.withObstacle)
            obstacle = new Obstacle(world, 100.0f, 150.0f, 4.0f);
        if (c.withBonus)
            bonus = new Bonus(world, 100.0f, 30.0f);
        score = 77;
        obstaclesCleared = 5;
        timeLeft = 3;
        boostTimer = 400;
        timeAccumulator = 0.004f;
        // Moves the clock on, so a lastClock kept from the old run would not match.
        advanceTestClock(250);

        newRun();

        EXPECT_EQ(ramp, nullptr);
        EXPECT_TRUE(rampMode);
        EXPECT_EQ(obstacle, nullptr);
        EXPECT_EQ(bonus, nullptr);
        EXPECT_EQ(score, 0);
        EXPECT_EQ(obstaclesCleared, 0);
        EXPECT_EQ(timeLeft, 1200);
        EXPECT_EQ(boostTimer, 0);
        EXPECT_EQ(timeAccumulator, 0.0f);
        EXPECT_EQ(lastClock, elapsedMillis());
        ASSERT_NE(ball, nullptr);
        EXPECT_EQ(ball->getPosition(), b2Vec2(20.0f, 20.0f));
        ASSERT_NE(road, nullptr);
        EXPECT_EQ(road->getEnd(), b2Vec2(-200.0f, 0.0f));
        // The new road has no body yet: the ball's is the only one.
        EXPECT_EQ(bodyCount(), 1);
    }
}

TEST_F(RunTest, ModeChanges)
{
    // Not zero, so that both keeping it and resetting it can be seen.
    menuSelection = 2;
    startRun();
    EXPECT_EQ(gameMode, Playing);
    EXPECT_EQ(menuSelection, 2) << "starting a run leaves the selection alone";
    Ball* before = ball;
    enterTitleMenu();
    EXPECT_EQ(gameMode, TitleMenu);
    EXPECT_EQ(menuSelection, 0);
    EXPECT_EQ(ball, before) << "entering the title menu does not touch the run";

    struct Case {
        GameMode mode;
        bool playing;
    };
    for (Case c : {Case{Playing, true}, Case{TitleMenu, false}, Case{GameOverMenu, false},
             Case{HighScores, false}}) {
        gameMode = c.mode;
        EXPECT_EQ(isPlaying(), c.playing) << c.mode;
        EXPECT_EQ(isInMenus(), !c.playing) << c.mode;
    }
}

TEST_F(RunTest, WorldHasGravityAndSleeping)
{
    EXPECT_EQ(world->GetGravity(), b2Vec2(0.0f, -60.0f));
    EXPECT_TRUE(world->GetAllowSleeping());
}

}
