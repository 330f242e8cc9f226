#include "game/simulation.h"

#include "audio/sound.h"
#include "game/state.h"
#include "platform/clock.h"
#include "ui/highscores.h"
#include "world/ball.h"
#include "world/bonus.h"
#include "world/obstacle.h"
#include "world/road.h"

#include <box2d/b2_world.h>

#include <cstdlib>

std::int64_t ticksRun = 0;

namespace {
constexpr float physicsStep = 1.0f / 60.0f;
constexpr int velocityIterations = 10;
constexpr int positionIterations = 10;
// Each tick steps 1/60 s of physics but stands for less real time: the world runs at
// twice real time, three times during a boost.
constexpr float tickTime = 1.0f / 120.0f;
constexpr float boostedTickTime = 1.0f / 180.0f;

constexpr float roadLookAhead = 1000.0f;
constexpr float firstObstacleX = 300.0f;
constexpr float obstaclePassed = 200.0f;
constexpr float obstacleAhead = 700.0f;
constexpr float obstacleDropY = 150.0f;
constexpr float bonusMissed = 400.0f;
constexpr float bonusAboveRoad = 30.0f;

// Longer than this between two calls, the game was stopped (Ctrl+Z, a debugger, a machine
// swapping): none of it is played, and a run waits paused for the player, who was not there.
// A loaded machine's slow frames, tenths of a second, are caught up as ever.
constexpr std::int32_t stallMillis = 2000;

constexpr std::int32_t airSoundTick = 84;
constexpr std::int32_t timePerObstacle = 720;
constexpr std::int32_t pointsPerObstacle = 10;
constexpr std::int32_t timeLeftPerPoint = 300;
constexpr std::int32_t boostTicks = 960;
constexpr std::int32_t bonusCooldown = -360;
constexpr int bonusChanceIn1000 = 15;

void tick()
{
    while (road->getEnd().x - ball->getPosition().x < roadLookAhead)
        growRoad();

    float ballX = ball->getPosition().x;
    if ((!obstacle && ballX > firstObstacleX)
        || (obstacle && obstacle->getPosition().x + obstaclePassed < ballX))
        nextObstacle();

    if (bonus && bonus->getPosition().x + bonusMissed < ball->getPosition().x)
        destroyThing(bonus);

    ball->applyDrive();
    world->Step(physicsStep, velocityIterations, positionIterations);

    std::int32_t k = ball->airTicks;
    ball->airTicks = k + 1;
    if (k == airSoundTick && ball->getLinearVelocity().y > 0.0f)
        playSound(airSound);

    if (bonus && bonus->touches(ball)) {
        destroyThing(bonus);
        boostTimer = boostTicks;
        playSound(bonusSound);
    }

    if (!isInMenus())
        --timeLeft;

    --boostTimer;
    timeAccumulator -= boostTimer > 0 ? boostedTickTime : tickTime;
    ++ticksRun;
}
}

float obstacleSize(int n)
{
    float size = static_cast<float>(n) + 4.0f;
    if (n > 12)
        size += static_cast<float>(n - 12);
    if (n > 20)
        size += static_cast<float>(2 * n - 40);
    if (n > 30)
        size += static_cast<float>(2 * n - 60);
    return size;
}

void advanceSimulation()
{
    // Frozen: the clock is not read, so none of this time is simulated later.
    if (gameMode == GameOverMenu || gameMode == HighScores || isPaused())
        return;
    std::int32_t now = elapsedMillis();
    // Taken modulo 2^32, so that the reading wrapping round after 24.8 days still gives
    // the few milliseconds that passed.
    auto elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(lastClock));
    lastClock = now;
    if (elapsed > stallMillis) {
        pauseRun();
        return;
    }
    timeAccumulator = timeAccumulator + static_cast<float>(elapsed) / 1000.0f;
    while (timeAccumulator >= 0.0f)
        tick();
    if (timeLeft <= 0)
        gameOver();
}

void growRoad()
{
    road->extend();
    if (!bonus && boostTimer < bonusCooldown && std::rand() % 1000 < bonusChanceIn1000) {
        b2Vec2 e = road->getEnd();
        bonus = new Bonus(world, e.x + 0.0f, e.y + bonusAboveRoad);
    }
}

void nextObstacle()
{
    if (obstacle) {
        ++obstaclesCleared;
        score = score + timeLeft / timeLeftPerPoint + pointsPerObstacle;
        if (!isInMenus())
            timeLeft = timeLeft + timePerObstacle;
        destroyThing(obstacle);
    }
    float size = obstacleSize(obstaclesCleared);
    obstacle = new Obstacle(world, ball->getPosition().x + obstacleAhead, obstacleDropY, size);
}
