// An hour of the title run left to itself and an hour of play, one timer call every 16 ms
// of the test clock; then ten minutes without a call, none of which is played.
#include "hardening.h"
#include "run_fixture.h"

#include "game/simulation.h"

#include <box2d/b2_body.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::int32_t callMillis = 16;
constexpr std::int32_t minuteMillis = 60 * 1000;

int roadBodies()
{
    int n = 0;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext())
        n += thingOf(b) == static_cast<Thing*>(road);
    return n;
}

// The bodies the run's objects own; the bonus has none.
int ownedBodies()
{
    return 1 + (road->currentBody != nullptr) + (road->previousBody != nullptr)
        + (obstacle != nullptr) + (ramp != nullptr);
}

// What has to hold after every call, whatever came before it.
void expectConsistent(const char* when)
{
    const b2Vec2 at = ball->getPosition();
    ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y)) << when;
    ASSERT_EQ(world->GetBodyCount(), ownedBodies()) << when << ": a body was left behind";
    ASSERT_LE(roadBodies(), 2) << when;
    // Built 1000 ahead before each tick, and Box2D moves a body at most 2 units a step.
    ASSERT_GE(road->getEnd().x - at.x, 1000.0f - 3.0f) << when;
    // A call always ends owing less than one tick.
    ASSERT_LT(timeAccumulator, 0.0f) << when;
    ASSERT_GE(timeAccumulator, -1.0f / 120.0f) << when;
    // Checked before each tick, when the ball was up to a tick's travel back; a struck
    // obstacle may fly back as far.
    if (obstacle) {
        ASSERT_GE(obstacle->getPosition().x + 200.0f, at.x - 6.0f) << when;
    }
    if (bonus) {
        ASSERT_GE(bonus->getPosition().x + 400.0f, at.x - 3.0f) << when;
    }
    ASSERT_EQ(lastClock, elapsedMillis()) << when;
}

class Hardening : public RunTest {
protected:
    void SetUp() override
    {
        CountingSoundLayer::writeStandInSounds();
        useSoundLayer(&sounds);
        initSound();
        RunTest::SetUp();
    }
    void TearDown() override
    {
        RunTest::TearDown();
        useSoundLayer(nullptr);
    }

    WorkingFolder folder;  // first, so the stand-in sounds go into it
    CountingSoundLayer sounds;
};

struct Soak {
    const char* name;
    bool played;  // ramps thrown at intervals, and a new run whenever one ends
};

void PrintTo(const Soak& soak, std::ostream* out)
{
    *out << soak.name;
}

class LongRun : public Hardening, public testing::WithParamInterface<Soak> {};

// The ramp's distance and height go round these, so every kind of jump gets made.
constexpr std::int32_t rampDistances[] = {90, 150, 180, 120, 60};
constexpr float rampHeights[] = {6.0f, 10.0f, 16.0f, 20.5f};
constexpr std::int32_t rampEveryCalls = 150;  // 2.4 s

TEST_P(LongRun, AnHourLeavesNothingBehindAndKeepsMemoryFlat)
{
    const Soak soak = GetParam();
    const std::int32_t minutes = longTests() ? 600 : 60;
    const std::int32_t warmUpMinutes = 5;
    const std::int32_t calls = minutes * (minuteMillis / callMillis);
    const std::int32_t callsPerMinute = minuteMillis / callMillis;
    if (soak.played)
        startRun();

    const std::int64_t ticksBefore = ticksRun;
    int runs = 0, ramps = 0, cleared = 0, bestScore = 0, maxBodies = 0;
    std::size_t heapAtWarmUp = 0, heapHighest = 0, residentAtWarmUp = 0, residentHighest = 0;
    const auto started = std::chrono::steady_clock::now();
    for (std::int32_t i = 1; i <= calls; ++i) {
        advanceTestClock(callMillis);
        advanceSimulation();
        expectConsistent(soak.name);
        if (HasFatalFailure())
            FAIL() << "call " << i << " of " << calls;
        maxBodies = std::max(maxBodies, world->GetBodyCount());

        if (soak.played) {
            if (gameMode == HighScores) {
                ++runs;
                cleared += obstaclesCleared;
                bestScore = std::max(bestScore, score);
                startRun();
            } else if (i % rampEveryCalls == 0) {
                rampMode = false;
                rampDistance = rampDistances[ramps % std::size(rampDistances)];
                rampHeight = rampHeights[ramps % std::size(rampHeights)];
                placeRamp();
                ++ramps;
            }
        }

        if (i % callsPerMinute == 0 && i / callsPerMinute >= warmUpMinutes) {
            if (i / callsPerMinute == warmUpMinutes) {
                heapAtWarmUp = heapInUse();
                residentAtWarmUp = residentBytes();
            }
            heapHighest = std::max(heapHighest, heapInUse());
            residentHighest = std::max(residentHighest, residentBytes());
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::int64_t ticks = ticksRun - ticksBefore;
    if (!soak.played)
        cleared = obstaclesCleared;

    // Ball, two road bodies, the obstacle, and in play the ramp.
    EXPECT_LE(maxBodies, soak.played ? 5 : 4);
    // 120 ticks a second, 180 while a boost lasts.
    EXPECT_GE(ticks, std::int64_t(minutes) * 60 * 120 * 999 / 1000);
    EXPECT_LE(ticks, std::int64_t(minutes) * 60 * 180);
    if (soak.played) {
        EXPECT_GT(cleared, minutes * 2) << "the ramps take the ball past the obstacles";
        EXPECT_GT(runs, minutes) << "runs end and new ones start";
        EXPECT_GT(sounds.played(airSound), minutes) << "the ramps launch the ball";
        EXPECT_GT(sounds.played(crashSound), minutes);
        EXPECT_EQ(sounds.played(gameOverSound), runs);
    } else {
        // Left to itself the ball pushes the smaller blocks along until a big one holds it.
        EXPECT_GT(cleared, 10);
        EXPECT_EQ(gameMode, TitleMenu);
        EXPECT_EQ(timeLeft, 1200);
    }
    // Flat after warm-up: the road is at most two bodies and every object of a run goes
    // with it. Box2D's block allocator keeps what it once needed for reuse and grows by 16 kB
    // when a busier moment comes along; a leak of a few dozen bytes a run or a ramp shows.
    const std::size_t heapGrowth = heapHighest - heapAtWarmUp;
    EXPECT_LT(heapGrowth, 48u * 1024) << "heap grew from " << heapAtWarmUp;
    if (!underAddressSanitizer()) {
        const std::size_t residentGrowth = residentHighest - residentAtWarmUp;
        EXPECT_LT(residentGrowth, 1024u * 1024) << "resident size grew from " << residentAtWarmUp;
    }

    std::printf("%s: %d simulated minutes, %lld ticks (%.1f a simulated second, %.0f a real "
                "second) in %.2f s; ball at x %.0f; %d obstacles cleared, %d bonus pickups, "
                "%d crash and %d air sounds; %d runs, best score %d, %d ramps; at most %d "
                "bodies; heap %zu -> %zu bytes after warm-up, resident %zu -> %zu kB\n",
        soak.name, minutes, static_cast<long long>(ticks), double(ticks) / (minutes * 60.0),
        double(ticks) / seconds, seconds, double(ball->getPosition().x), cleared,
        sounds.played(bonusSound), sounds.played(crashSound), sounds.played(airSound), runs,
        bestScore, ramps, maxBodies, heapAtWarmUp, heapHighest, residentAtWarmUp / 1024,
        residentHighest / 1024);
    RecordProperty("simulated_minutes", minutes);
    RecordProperty("ticks", std::to_string(ticks));
    RecordProperty("milliseconds", static_cast<int>(seconds * 1000));
    RecordProperty("heap_growth_bytes", static_cast<int>(heapGrowth));
}

INSTANTIATE_TEST_SUITE_P(Runs, LongRun,
    testing::Values(Soak{"title", false}, Soak{"played", true}),
    [](const testing::TestParamInfo<Soak>& info) { return std::string(info.param.name); });

// Ten minutes with no timer call (a stopped process, a debugger): none of it is played. A run
// waits paused for the player and goes on at the usual pace from p; the title run simply
// carries on from where it stood.
TEST_F(Hardening, TenMinutesWithoutACallArePlayedNotAtAll)
{
    for (const GameMode mode : {Playing, TitleMenu}) {
        SCOPED_TRACE(mode == Playing ? "a run" : "the title run");
        if (mode == Playing) {
            startRun();
            // A countdown that outlasts the minute after.
            timeLeft = 1000 * 1000 * 1000;
        } else {
            enterTitleMenu();
        }
        advanceTestClock(callMillis);
        advanceSimulation();
        const std::int32_t timeBefore = timeLeft;
        const b2Vec2 ballBefore = ball->getPosition();
        const std::int64_t ticksBefore = ticksRun;

        advanceTestClock(10 * minuteMillis);
        advanceSimulation();
        EXPECT_EQ(ticksRun, ticksBefore);
        EXPECT_EQ(ball->getPosition(), ballBefore);
        EXPECT_EQ(timeLeft, timeBefore);
        EXPECT_EQ(isPaused(), mode == Playing);
        EXPECT_EQ(gameMode, mode);
        expectConsistent("after the stall");
        if (mode == Playing)
            togglePause();

        // And on it goes, at the usual two ticks a call.
        for (int i = 0; i < 60 * 1000 / callMillis && !HasFatalFailure(); ++i) {
            const std::int64_t before = ticksRun;
            advanceTestClock(callMillis);
            advanceSimulation();
            const std::int64_t ran = ticksRun - before;
            ASSERT_GE(ran, 1);
            ASSERT_LE(ran, 3);
            expectConsistent("after the stall");
        }
    }
}

}
