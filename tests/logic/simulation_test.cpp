/*
 * Checks the rules that advanceSimulation() applies in each tick: the clock, the countdown, road
 * growth, obstacles, bonuses and the end of a run. Time that passes on the test clock is added to
 * timeAccumulator, and ticks run until it falls below zero, so a clock that has not moved still
 * gives one tick from a fresh run. Most tests place the ball or an object by hand, run a single
 * tick and read the globals. They rely on the fixture's newRun() to start boostTimer and the
 * accumulator at 0.
 */
#include "run_fixture.h"

#include "game/simulation.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

#include <algorithm>

namespace {

// Every tick decrements boostTimer once, so from 0 it counts the ticks run.
int ticksRunFromZero()
{
    // Holds only while no bonus is picked up, since a boost sets the timer to a positive value.
    return -boostTimer;
}

// Exactly one tick, whatever the accumulator owed.
void oneTick()
{
    // The test clock must not have moved since the last call, or its milliseconds would be added
    // and more ticks could run.
    timeAccumulator = 0.0f;
    advanceSimulation();
}

// With the default velocity the ball has no sideways speed, so its x is still the given one when
// the next tick compares it with a limit.
void moveBall(float x, float y, b2Vec2 velocity = b2Vec2(0.0f, 0.0f))
{
    ball->body->SetTransform(b2Vec2(x, y), 0.0f);
    ball->body->SetLinearVelocity(velocity);
}

float obstacleSide()
{
    // The block's lower left corner is its local origin, so the largest vertex x equals the side
    // length.
    const auto* shape = static_cast<const b2PolygonShape*>(obstacle->body->GetFixtureList()->GetShape());
    float side = 0.0f;
    for (int i = 0; i < shape->m_count; ++i)
        side = std::max(side, shape->m_vertices[i].x);
    return side;
}

TEST_F(RunTest, ClockUnchangedRunsOneTick)
{
    advanceSimulation();
    EXPECT_EQ(ticksRunFromZero(), 1);
    EXPECT_EQ(timeAccumulator, 0.0f - 1.0f / 120.0f);
    EXPECT_EQ(lastClock, 1000);
}

TEST_F(RunTest, FortyFiveMillisecondsRunSixTicks)
{
    advanceTestClock(45);
    advanceSimulation();
    EXPECT_EQ(ticksRunFromZero(), 6);
    // After five ticks 0.045 - 0.0417 leaves 0.0033, still not negative, so a sixth runs and
    // leaves -0.005.
    EXPECT_NEAR(timeAccumulator, 0.045 - 6.0 / 120.0, 1e-6);
    EXPECT_LT(timeAccumulator, 0.0f);
    EXPECT_GE(timeAccumulator, -1.0f / 120.0f);
}

// The millisecond reading wraps round after 24.8 days of play; the time across the wrap
// is still the few milliseconds that passed.
TEST_F(RunTest, TheClockWrappingRoundStillRunsTheTicksThatPassed)
{
    constexpr std::int32_t highest = 2147483647;
    setTestClock(highest - 20);
    newRun();
    // 20 ms up to the highest value, 1 across the wrap and 24 after it make 45. A plain signed
    // subtraction would overflow here.
    setTestClock(-highest - 1 + 24);
    advanceSimulation();
    EXPECT_EQ(ticksRunFromZero(), 6) << "45 ms";
    EXPECT_NEAR(timeAccumulator, 0.045 - 6.0 / 120.0, 1e-6);
    EXPECT_EQ(lastClock, -highest - 1 + 24);
}

TEST_F(RunTest, FrozenModesChangeNothing)
{
    advanceSimulation();
    for (GameMode mode : {GameOverMenu, HighScores}) {
        gameMode = mode;
        std::int32_t clockBefore = lastClock, boostBefore = boostTimer, timeBefore = timeLeft;
        float accumulatorBefore = timeAccumulator;
        b2Vec2 ballBefore = ball->getPosition();
        b2Vec2 roadBefore = road->getEnd();
        // Five seconds would owe about 600 ticks; lastClock must stay where it was as well.
        advanceTestClock(5000);
        advanceSimulation();
        EXPECT_EQ(lastClock, clockBefore) << mode;
        EXPECT_EQ(timeAccumulator, accumulatorBefore) << mode;
        EXPECT_EQ(boostTimer, boostBefore) << mode;
        EXPECT_EQ(timeLeft, timeBefore) << mode;
        EXPECT_EQ(ball->getPosition(), ballBefore) << mode;
        EXPECT_EQ(road->getEnd(), roadBefore) << mode;
    }
}

TEST_F(RunTest, CountdownRunsOnlyWhilePlaying)
{
    advanceTestClock(100);
    advanceSimulation();
    EXPECT_EQ(timeLeft, 1200) << "title run";
    startRun();
    // 0.095 s is 11.4 ticks, and the started twelfth runs too.
    advanceTestClock(95);
    advanceSimulation();
    EXPECT_EQ(timeLeft, 1200 - 12) << "12 ticks in 95 ms";
}

TEST_F(RunTest, RoadIsBuiltAThousandAhead)
{
    advanceSimulation();
    EXPECT_GE(road->getEnd().x - ball->getPosition().x, 1000.0f);
    // Growth stops once the road is far enough, but the last extend() may add a whole level
    // stretch, hence the slack of 25 segments.
    EXPECT_LT(road->getEnd().x - ball->getPosition().x, 1000.0f + 30.0f * 25.0f);
}

TEST_F(RunTest, FirstObstacleOnlyPastThreeHundred)
{
    oneTick();
    moveBall(300.0f, 200.0f);
    oneTick();
    EXPECT_EQ(obstacle, nullptr) << "exactly 300 is not past it";

    moveBall(300.5f, 200.0f);
    oneTick();
    ASSERT_NE(obstacle, nullptr);
    EXPECT_EQ(obstacle->getPosition().x, 300.5f + 700.0f);
    EXPECT_EQ(obstacleSide(), 4.0f);
    EXPECT_EQ(obstaclesCleared, 0);
}

TEST_F(RunTest, ObstacleCountsAsPassedStrictlyTwoHundredBehind)
{
    oneTick();
    obstacle = new Obstacle(world, 100.0f, 500.0f, 4.0f);
    // Without gravity the block stays at x = 100, which puts the limit at exactly 300.
    obstacle->body->SetGravityScale(0.0f);
    moveBall(300.0f, 200.0f);
    oneTick();
    EXPECT_EQ(obstaclesCleared, 0) << "x + 200 equal to the ball's x is not passed";

    moveBall(301.0f, 200.0f);
    oneTick();
    EXPECT_EQ(obstaclesCleared, 1);
    EXPECT_EQ(score, 14);
}

TEST_F(RunTest, PassedObstacleCreditsPointsAndTime)
{
    struct Case {
        GameMode mode;
        std::int32_t timeLeft, points, timeAfter;
    };
    // An obstacle is worth 10 points plus one for each full 300 ticks left: 1199 gives 13 and 299
    // gives 10. The points come from the time before the 720 is added, since 299 + 720 would give
    // 13. The title run scores but gains no time.
    const Case cases[] = {
        {Playing, 1199, 13, 1199 + 720},
        {Playing, 299, 10, 299 + 720},
        {TitleMenu, 1200, 14, 1200},
    };
    for (const Case& c : cases) {
        gameMode = c.mode;
        timeLeft = c.timeLeft;
        score = 5;
        obstacle = new Obstacle(world, 0.0f, 150.0f, 4.0f);
        nextObstacle();
        EXPECT_EQ(score, 5 + c.points) << c.timeLeft;
        EXPECT_EQ(timeLeft, c.timeAfter) << c.timeLeft;
        EXPECT_EQ(obstaclesCleared, 1);
        ASSERT_NE(obstacle, nullptr);
        EXPECT_EQ(obstacle->getPosition(), b2Vec2(ball->getPosition().x + 700.0f, 150.0f));
        // Clears the new obstacle and the counters, so that obstaclesCleared is 1 again in the
        // next case.
        newRun();
    }
}

TEST_F(RunTest, ObstaclesGrowWithObstaclesCleared)
{
    // The neighbouring pairs sit where growth speeds up: 0 to 1 adds 1, 12 to 13 adds 2, 20 to 21
    // adds 4 and 30 to 31 adds 6.
    const std::pair<int, float> sizes[] = {
        {0, 4}, {1, 5}, {12, 16}, {13, 18}, {20, 32}, {21, 36}, {30, 72}, {31, 78}, {40, 132}};
    for (auto [n, size] : sizes) {
        EXPECT_EQ(obstacleSize(n), size) << n;
        // Through the game: the obstacle placed when the n-th is credited.
        obstaclesCleared = n - 1;
        obstacle = new Obstacle(world, 0.0f, 150.0f, 4.0f);
        // With no obstacle there is nothing to credit, so the count stays 0 and the first block is
        // placed.
        if (n == 0) {
            delete obstacle;
            obstacle = nullptr;
            obstaclesCleared = 0;
        }
        nextObstacle();
        EXPECT_EQ(obstacleSide(), size) << n;
        delete obstacle;
        obstacle = nullptr;
    }
}

// growRoad must not draw from rand() for a bonus unless one may come.
TEST_F(RunTest, BonusChanceDrawsOnlyWhenEligible)
{
    // Returns the random number that follows one growth step. Seeding comes after the setup, so a
    // different result means that the step itself drew a different number of values; the plain
    // extend() gives the baseline.
    auto nextRandAfterGrowth = [](bool withBonus, std::int32_t boost, bool growRoadItself) {
        newRun();
        if (withBonus)
            bonus = new Bonus(world, 0.0f, 500.0f);
        boostTimer = boost;
        std::srand(99);
        if (growRoadItself)
            growRoad();
        else
            road->extend();
        int next = std::rand();
        return next;
    };
    const int plain = nextRandAfterGrowth(false, 0, false);
    EXPECT_EQ(nextRandAfterGrowth(true, -1000, true), plain) << "a bonus exists";
    EXPECT_EQ(nextRandAfterGrowth(false, -360, true), plain) << "boostTimer not below -360";
    EXPECT_EQ(nextRandAfterGrowth(false, 500, true), plain) << "boosting";
    EXPECT_NE(nextRandAfterGrowth(false, -361, true), plain) << "eligible: one more draw";
}

TEST_F(RunTest, BonusAppearsThirtyAboveTheRoadsEnd)
{
    boostTimer = -1000;
    // The bonus comes by chance, so the cap keeps the loop finite if none appears.
    for (int i = 0; i < 2000 && !bonus; ++i)
        growRoad();
    ASSERT_NE(bonus, nullptr);
    EXPECT_EQ(bonus->getPosition(), road->getEnd() + b2Vec2(0.0f, 30.0f));
}

TEST_F(RunTest, MissedBonusIsRemovedSilently)
{
    oneTick();
    // The ball is 300 above the bonus, far out of reach, so only the distance rule can remove it.
    moveBall(1000.0f, 300.0f);
    bonus = new Bonus(world, 600.0f, 0.0f);
    oneTick();
    EXPECT_NE(bonus, nullptr) << "x + 400 equal to the ball's x is not missed";
    moveBall(1000.5f, 300.0f);
    oneTick();
    EXPECT_EQ(bonus, nullptr);
    EXPECT_LT(boostTimer, 0) << "a missed bonus starts no boost";
}

TEST_F(RunTest, PickupBoostsFromThatTick)
{
    oneTick();
    b2Vec2 p = ball->getPosition();
    bonus = new Bonus(world, p.x, p.y);
    oneTick();
    EXPECT_EQ(bonus, nullptr);
    // The boost begins before this tick's decrement, so 960 already reads 959. The tick is also
    // charged at the boosted length of 1/180 s.
    EXPECT_EQ(boostTimer, 959);
    EXPECT_EQ(timeAccumulator, 0.0f - 1.0f / 180.0f);
}

TEST_F(RunTest, GameEndsAfterTheTicksThatCrossZero)
{
    startRun();
    timeLeft = 1;
    advanceTestClock(10);  // two ticks
    advanceSimulation();
    EXPECT_EQ(timeLeft, -1) << "both ticks ran in Playing";
    EXPECT_EQ(gameMode, HighScores);
}

TEST_F(RunTest, SpentCountdownEndsTheRunEvenWithoutATick)
{
    startRun();
    advanceSimulation();
    timeLeft = 0;
    // A negative accumulator with an unmoved clock owes no tick, so the end of the run has to be
    // checked outside the tick loop.
    timeAccumulator = -0.005f;
    advanceSimulation();  // the clock has not moved: no tick
    EXPECT_EQ(gameMode, HighScores);
}

}
