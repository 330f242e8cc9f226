// A paused run: nothing is simulated while it lasts, on the test clock or the real one, and
// the run goes on from exactly where it stood, without the paused time.
#include "run_fixture.h"

#include "game/simulation.h"
#include "render/still_picture.h"

#include <box2d/b2_body.h>

#include <chrono>
#include <thread>

namespace {

struct Standing {
    std::int32_t timeLeft, boostTimer, score;
    b2Vec2 position, velocity;
    float angle;
    std::int64_t ticks;
};

Standing standing()
{
    return {timeLeft, boostTimer, score, ball->getPosition(), ball->getLinearVelocity(), ball->body->GetAngle(),
        ticksRun};
}

void expectStandsAsBefore(const Standing& now, const Standing& before)
{
    EXPECT_EQ(now.timeLeft, before.timeLeft);
    EXPECT_EQ(now.boostTimer, before.boostTimer);
    EXPECT_EQ(now.score, before.score);
    EXPECT_EQ(now.position, before.position);
    EXPECT_EQ(now.velocity, before.velocity);
    EXPECT_EQ(now.angle, before.angle);
    EXPECT_EQ(now.ticks, before.ticks);
}

// The timer's calls, one every 16 ms of the test clock.
void playFor(int millis)
{
    for (int t = 0; t < millis; t += 16) {
        advanceTestClock(16);
        advanceSimulation();
    }
}

class Pause : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        startRun();
        // Into the run, with a boost under way: both clocks run.
        playFor(800);
        boostTimer = 500;
        playFor(160);
        ASSERT_EQ(gameMode, Playing);
        ASSERT_GT(boostTimer, 0);
    }
};

TEST_F(Pause, SecondsOfTheTestClockPassUnseenAndTheRunGoesOnFromWhereItStood)
{
    togglePause();
    ASSERT_TRUE(isPaused());
    const Standing before = standing();
    const float owed = timeAccumulator;

    playFor(30000);
    expectStandsAsBefore(standing(), before);
    EXPECT_EQ(timeAccumulator, owed);

    togglePause();
    EXPECT_FALSE(isPaused());
    EXPECT_EQ(lastClock, elapsedMillis()) << "the next call measures from the resume";
    // The first call after it pays for its own 16 ms only: two or three ticks, not 30 s.
    advanceTestClock(16);
    advanceSimulation();
    const std::int64_t ran = ticksRun - before.ticks;
    EXPECT_GE(ran, 2);
    EXPECT_LE(ran, 3);
    EXPECT_EQ(timeLeft, before.timeLeft - ran);
    EXPECT_EQ(boostTimer, before.boostTimer - ran);
}

TEST_F(Pause, SecondsOfRealTimePassUnseen)
{
    useRealClock();
    newRun();
    gameMode = Playing;
    advanceSimulation();
    togglePause();
    const Standing before = standing();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        advanceSimulation();
    }
    expectStandsAsBefore(standing(), before);

    togglePause();
    const auto resumed = std::chrono::steady_clock::now();
    advanceSimulation();
    const long long waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - resumed).count();
    // What a call pays for is the time since the resume: 120 ticks a second, one more for
    // the tick the accumulator always owes, and a margin for a slow machine.
    EXPECT_LE(ticksRun - before.ticks, 1 + (waited + 50) * 120 / 1000);
    EXPECT_GT(timeLeft, before.timeLeft - 20);
}

// A gap of more than two seconds between calls is a stall: none of it is played, and a run
// waits paused. Shorter gaps, a loaded machine's slow frames, are caught up as ever.
TEST_F(Pause, AStallOfMoreThanTwoSecondsPausesTheRunAndIsNotPlayed)
{
    struct Case {
        GameMode mode;
        std::int32_t gap;
        bool stall;
    };
    const Case cases[] = {
        {Playing, 400, false},
        {Playing, 2000, false},
        {Playing, 2001, true},
        {Playing, 5000, true},
        {Playing, 30000, true},
        {TitleMenu, 2000, false},
        // The title run cannot pause, and does not play the stall either.
        {TitleMenu, 30000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gap) + " ms, " + (c.mode == Playing ? "a run" : "the title"));
        startRun();
        playFor(800);
        gameMode = c.mode;
        const Standing before = standing();
        const float owed = timeAccumulator;
        advanceTestClock(c.gap);
        advanceSimulation();
        EXPECT_EQ(isPaused(), c.stall && c.mode == Playing);
        EXPECT_EQ(lastClock, elapsedMillis()) << "measured from here on";
        if (c.stall) {
            expectStandsAsBefore(standing(), before);
            EXPECT_EQ(timeAccumulator, owed);
        } else {
            // 120 ticks a second, give or take the tick the accumulator owes.
            EXPECT_NEAR(double(ticksRun - before.ticks), c.gap * 120.0 / 1000.0, 1.0);
        }
        if (isPaused())
            togglePause();
        // On it goes at the usual pace.
        const std::int64_t ticks = ticksRun;
        advanceTestClock(16);
        advanceSimulation();
        EXPECT_GE(ticksRun - ticks, 1);
        EXPECT_LE(ticksRun - ticks, 3);
    }
}

TEST_F(Pause, OnlyARunPausesAndOnlyThePauseKeyResumesIt)
{
    pauseRun();
    EXPECT_TRUE(isPaused());
    pauseRun();
    EXPECT_TRUE(isPaused()) << "pausing again, as a second loss of focus does, keeps it paused";
    togglePause();
    EXPECT_FALSE(isPaused());

    for (GameMode mode : {TitleMenu, GameOverMenu, HighScores}) {
        SCOPED_TRACE(mode);
        gameMode = mode;
        pauseRun();
        EXPECT_FALSE(isPaused());
        togglePause();
        EXPECT_FALSE(isPaused());
    }
    // The title run goes on under the menu as ever.
    gameMode = TitleMenu;
    const std::int64_t ticks = ticksRun;
    playFor(160);
    EXPECT_GT(ticksRun, ticks);
}

TEST_F(Pause, ANewRunStartsUnpaused)
{
    togglePause();
    ASSERT_TRUE(isPaused());
    startRun();
    EXPECT_FALSE(isPaused());
    EXPECT_EQ(timeLeft, 1200);
}

// The tick draws a frame unless the one on the screen is a still picture that nothing has
// changed since; only a paused run stands still (the menus' run rolls, their teapot spins).
TEST_F(Pause, OnlyAPausedRunIsDrawnOnceAndAgainOnlyWhenItChanges)
{
    for (GameMode mode : {TitleMenu, GameOverMenu, HighScores, Playing}) {
        SCOPED_TRACE(mode);
        gameMode = mode;
        EXPECT_FALSE(pictureStandsStill());
        pictureDrawn(pictureStandsStill());
        EXPECT_TRUE(frameDue());
    }

    gameMode = Playing;
    pauseRun();
    EXPECT_TRUE(frameDue()) << "the paused picture is not on the screen yet";
    pictureDrawn(pictureStandsStill());
    EXPECT_FALSE(frameDue());
    playFor(1600);
    EXPECT_FALSE(frameDue()) << "ticks while paused";
    pictureChanged();
    EXPECT_TRUE(frameDue()) << "a key or a new size";
    pictureDrawn(pictureStandsStill());
    EXPECT_FALSE(frameDue());

    togglePause();
    EXPECT_TRUE(frameDue()) << "resumed";
    pictureDrawn(pictureStandsStill());
    EXPECT_TRUE(frameDue());
}

}
