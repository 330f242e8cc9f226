#include "run_fixture.h"

#include "game/simulation.h"

#include <box2d/b2_body.h>

#include <chrono>

namespace {

constexpr std::int32_t frameMillis = 16;

int roadBodies()
{
    int n = 0;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext())
        n += thingOf(b) == static_cast<Thing*>(road);
    return n;
}

// The title run left to itself, one timer call every 16 ms of simulated wall time.
TEST_F(RunTest, UnattendedRunKeepsGoingForHalfAnHour)
{
    const std::int32_t minutes = 30;
    const std::int32_t calls = minutes * 60 * 1000 / frameMillis;
    float startX = ball->getPosition().x;
    int maxBodies = 0, maxRoadBodies = 0;
    auto started = std::chrono::steady_clock::now();
    for (std::int32_t i = 1; i <= calls; ++i) {
        advanceTestClock(frameMillis);
        advanceSimulation();
        maxBodies = std::max(maxBodies, world->GetBodyCount());
        maxRoadBodies = std::max(maxRoadBodies, roadBodies());
        // Built 1000 ahead before each step; a step moves the ball at most 2 units.
        ASSERT_GE(road->getEnd().x - ball->getPosition().x, 1000.0f - 2 * 2.0f) << "call " << i;
    }
    auto took = std::chrono::steady_clock::now() - started;
    // The ball pushes the smaller blocks along and may be held up by a big one, but it
    // gets well down the road.
    EXPECT_GT(ball->getPosition().x, startX + 5000.0f);
    EXPECT_GT(obstaclesCleared, 5);
    EXPECT_EQ(gameMode, TitleMenu);
    EXPECT_EQ(timeLeft, 1200);
    EXPECT_LE(maxRoadBodies, 2);
    // Ball, two road bodies, the obstacle: no body is ever left behind.
    EXPECT_LE(maxBodies, 4);
    RecordProperty("ball_x", static_cast<int>(ball->getPosition().x));
    RecordProperty("obstacles_cleared", obstaclesCleared);
    RecordProperty("milliseconds", static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

}
