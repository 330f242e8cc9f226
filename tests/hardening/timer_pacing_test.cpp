// The game's own timer callback in a real freeglut main loop, with a simulation call made
// slow on purpose: the next call comes 16 ms after the slow one has finished, so the
// period grows by the step's time and calls never bunch up behind it, and the time the slow
// call took is played in the next, a whole second of it too (only past two is it a stall).
#include "gl_test_window.h"

#include "app/startup.h"
#include "game/collision.h"
#include "game/simulation.h"
#include "game/state.h"
#include "platform/clock.h"
#include "platform/system.h"

#include <GL/freeglut.h>
#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// A box resting on a slab far from the road, kept awake, so that every physics step has
// one contact to hold up.
struct Weight {
    b2Body* slab = nullptr;
    b2Body* box = nullptr;

    explicit Weight(b2World* world)
    {
        const b2Vec2 at(-100000.0f, -1000.0f);
        b2BodyDef slabDef;
        slabDef.position = at;
        slab = world->CreateBody(&slabDef);
        b2PolygonShape slabShape;
        slabShape.SetAsBox(10.0f, 1.0f);
        slab->CreateFixture(&slabShape, 0.0f);

        b2BodyDef boxDef;
        boxDef.type = b2_dynamicBody;
        boxDef.position = at + b2Vec2(0.0f, 1.49f);
        boxDef.allowSleep = false;
        box = world->CreateBody(&boxDef);
        b2PolygonShape boxShape;
        boxShape.SetAsBox(0.5f, 0.5f);
        box->CreateFixture(&boxShape, 1.0f);
    }
    bool in(b2Contact* contact) const
    {
        const b2Body* a = contact->GetFixtureA()->GetBody();
        const b2Body* b = contact->GetFixtureB()->GetBody();
        return a == slab || a == box || b == slab || b == box;
    }
};

// Passes the game's contacts on to its own listener and makes the first step of every
// simulation call take stepMillis longer.
class SlowStep : public b2ContactListener {
public:
    SlowStep(b2ContactListener* game, const Weight& weight) : game(game), weight(weight) {}

    void BeginContact(b2Contact* c) override
    {
        if (!weight.in(c))
            game->BeginContact(c);
    }
    void EndContact(b2Contact* c) override
    {
        if (!weight.in(c))
            game->EndContact(c);
    }
    void PreSolve(b2Contact* c, const b2Manifold* m) override
    {
        if (!weight.in(c)) {
            game->PreSolve(c, m);
        } else if (slept < 0) {
            slept = stepMillis;
            sleepMillis(stepMillis);
        }
    }
    void PostSolve(b2Contact* c, const b2ContactImpulse* impulse) override
    {
        if (!weight.in(c))
            game->PostSolve(c, impulse);
    }

    int stepMillis = 0;
    int slept = -1;     // what this call's first step slept; -1 before it
    int lastStep = -1;  // what the latest call's first step slept; -1 before the first, or with no step

private:
    b2ContactListener* game;
    const Weight& weight;
};

// Every simulation call, however it came (the timer's, or a tick taken from the idle
// callback), as the test links with --wrap for advanceSimulation.
struct Call {
    std::int32_t start;  // the clock the simulation read
    int slept;           // its first step's sleep; -1 if it took no step
    std::int64_t ticks;  // ticksRun once it was done
};

SlowStep* slowStep = nullptr;
std::vector<Call> calls;

// Every timer armed, as it goes to freeglut (the test links with --wrap=glutTimerFunc).
struct Arming {
    std::int32_t at;
    unsigned millis;
    int slept;                // the step of the latest call; -1 before the first
    std::int32_t callStart;   // the clock that call's simulation read
    // From the moment the latest simulation call returned to the call asked for, in ms.
    double dueAfterSimulation;
};
std::vector<Arming> armings;
int waiting = 0;      // armed and not yet fired
int mostWaiting = 0;
void (*armedCallback)(int) = nullptr;

// When the latest simulation call returned, on the steady clock: the step's true end,
// however long a busy machine made it.
std::chrono::steady_clock::time_point simulationEnded;

void fired(int value)
{
    --waiting;
    armedCallback(value);
}

}

extern "C" void __real__Z17advanceSimulationv();

// Each call's first step is the slow one; the call is noted once it is done.
extern "C" void __wrap__Z17advanceSimulationv()
{
    if (slowStep)
        slowStep->slept = -1;
    __real__Z17advanceSimulationv();
    simulationEnded = std::chrono::steady_clock::now();
    if (slowStep) {
        slowStep->lastStep = slowStep->slept;
        calls.push_back({lastClock, slowStep->slept, ticksRun});
    }
}

extern "C" void __real_glutTimerFunc(unsigned int millis, void (*callback)(int), int value);

extern "C" void __wrap_glutTimerFunc(unsigned int millis, void (*callback)(int), int value)
{
    const double dueAfterSimulation = millis
        + std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - simulationEnded).count();
    armings.push_back({elapsedMillis(), millis, slowStep ? slowStep->lastStep : -1, lastClock, dueAfterSimulation});
    mostWaiting = std::max(mostWaiting, ++waiting);
    armedCallback = callback;
    __real_glutTimerFunc(millis, fired, value);
}

namespace {

// One chain of timer calls, as the game runs it, through steps of each length in turn, each
// for as many calls.
struct Phase {
    int stepMillis;
    std::size_t calls;
};

TEST(TimerPacing, TheNextCallComesSixteenMillisecondsAfterTheStepEnds)
{
    const Phase phases[] = {{0, 40}, {40, 12}, {120, 6}, {1000, 3}, {10, 25}};
    // Only a loop that stopped calling the game takes this long for a phase.
    const std::int32_t phaseLimitMillis = 60000;
    useTestWindow(64, 64);
    createWorld();
    newRun();
    enterTitleMenu();
    useRealClock();
    Weight weight(world);
    SlowStep slow(collisionDetector, weight);
    slowStep = &slow;
    world->SetContactListener(&slow);
    glutDisplayFunc([] {});

    // As start-up arms it, then the main loop with the game's idle callback.
    startTicks();
    const std::int32_t started = elapsedMillis();
    for (const Phase& phase : phases) {
        slow.stepMillis = phase.stepMillis;
        const std::size_t first = calls.size();
        const std::int32_t phaseStart = elapsedMillis();
        while (calls.size() < first + phase.calls) {
            ASSERT_LT(elapsedMillis() - phaseStart, phaseLimitMillis) << "calls with a step of " << phase.stepMillis
                                                                     << " ms";
            glutMainLoopEvent();
            onIdle();
        }
    }
    const std::int32_t ran = elapsedMillis() - started;
    world->SetContactListener(collisionDetector);
    // The slow step goes with this test: the timer still waiting may call after it.
    slowStep = nullptr;

    // Each call plays the time since the last, at 120 ticks a second (180 in a boost), a call
    // after a slow step of a second too: a tick owed is carried to the next call.
    for (std::size_t i = 1; i < calls.size(); ++i) {
        const std::int32_t elapsed = calls[i].start - calls[i - 1].start;
        const std::int64_t played = calls[i].ticks - calls[i - 1].ticks;
        EXPECT_GE(played, elapsed * 120 / 1000 - 1)
            << "ticks played in " << elapsed << " ms, after a step of " << calls[i - 1].slept << " ms";
        EXPECT_LE(played, elapsed * 180 / 1000 + 1)
            << "ticks played in " << elapsed << " ms, after a step of " << calls[i - 1].slept << " ms";
    }

    // Each period, from one call's start to the next, goes with the step of the first.
    std::map<int, std::vector<std::int32_t>> periods;
    for (std::size_t i = 1; i < calls.size(); ++i)
        periods[calls[i - 1].slept].push_back(calls[i].start - calls[i - 1].start);
    std::int32_t shortest = 0;
    for (const Phase& phase : phases) {
        const int stepMillis = phase.stepMillis;
        std::vector<std::int32_t>& p = periods[stepMillis];
        ASSERT_GE(p.size(), 3u) << stepMillis;
        std::sort(p.begin(), p.end());
        const std::int32_t period = 16 + stepMillis;
        // Whole milliseconds at both ends: one may be lost. A busy machine makes periods
        // longer, never shorter, so only this bound is the game's alone.
        EXPECT_GE(p.front(), period - 1) << "after a step of " << stepMillis << " ms";
        shortest += static_cast<std::int32_t>(p.size()) * period;
        std::printf("step of %d ms: %zu periods of %d to %d ms, median %d\n", stepMillis,
            p.size(), p.front(), p.back(), p[p.size() / 2]);
    }
    // One timer armed at a time: the calls fit end to end into the time the loop ran.
    EXPECT_LE(shortest, ran + 16);
    EXPECT_EQ(mostWaiting, 1) << "timers waiting at once";

    // What the game asks of freeglut: a call 16 ms after the step has ended, counted on the
    // steady clock. The timer is armed once the tick's sleep and redraw are done, for the
    // rest of the 16 ms, so a busy machine may arm it later but never moves the deadline,
    // counted from the moment the simulation call returned. Only a timer armed past the
    // deadline, which asks for no wait at all, says nothing of where the deadline lay. (A
    // call may come without an arming of its own: a pass of the loop held up past the
    // deadline takes the tick from the idle callback, the next test's case.)
    std::map<int, std::vector<double>> dueAfterStep;
    for (std::size_t i = 1; i < armings.size(); ++i) {
        const Arming& a = armings[i];
        EXPECT_LE(a.millis, 16u) << "timer " << i;
        if (a.slept < 0)
            continue;
        const std::int32_t stepEnd = a.callStart + a.slept;
        EXPECT_GE(a.at, stepEnd - 1) << "timer " << i << " armed before its step of " << a.slept
                                     << " ms had ended";
        // Whole milliseconds at both ends, and the deadline rounded up: one either way.
        EXPECT_GE(a.at + static_cast<std::int32_t>(a.millis) - stepEnd, 15)
            << "timer " << i << " due less than 16 ms after its step of " << a.slept << " ms";
        if (a.millis > 0)
            dueAfterStep[a.slept].push_back(a.dueAfterSimulation);
    }
    for (const Phase& phase : phases) {
        const int stepMillis = phase.stepMillis;
        std::vector<double>& due = dueAfterStep[stepMillis];
        ASSERT_FALSE(due.empty()) << "timers armed before their deadline after a step of " << stepMillis << " ms";
        std::sort(due.begin(), due.end());
        std::printf("step of %d ms: the next call asked for %.1f to %.1f ms after the simulation call returned, "
                    "median %.1f\n", stepMillis, due.front(), due.back(), due[due.size() / 2]);
        // Rounded up to whole milliseconds: one more.
        EXPECT_LE(due[due.size() / 2], 18.0) << "ms from the end of a step of " << stepMillis
                                             << " ms to the next timer's call, in the middle of the calls";
    }
}

// A pass of the loop so slow that the idle callback finds the tick overdue before freeglut
// has run its timer: the tick is taken there, and no second timer joins the one waiting.
TEST(TimerPacing, ATickTakenFromTheIdleCallbackArmsNoSecondTimer)
{
    constexpr int slowPassMillis = 40;  // well past the tick's 16 ms and its allowance
    constexpr int slowPasses = 5;
    // Ticks the timer runs after them: a dozen of its calls.
    constexpr std::int64_t loopTicks = 24;
    constexpr std::int32_t loopLimitMillis = 60000;
    useTestWindow(64, 64);
    if (!world)
        createWorld();
    newRun();
    enterTitleMenu();
    useRealClock();
    slowStep = nullptr;
    glutDisplayFunc([] {});

    startTicks();
    mostWaiting = waiting;
    const std::int64_t ticksBefore = ticksRun;
    for (int pass = 0; pass < slowPasses; ++pass) {
        sleepMillis(slowPassMillis);
        onIdle();
    }
    EXPECT_GT(ticksRun, ticksBefore) << "the idle callback took the overdue ticks";
    // Then the loop as it runs: the waiting timer calls, and the next is armed after it.
    const std::int32_t started = elapsedMillis();
    const std::int64_t ticksAfterSlowPasses = ticksRun;
    while (ticksRun < ticksAfterSlowPasses + loopTicks) {
        ASSERT_LT(elapsedMillis() - started, loopLimitMillis) << "the timer's calls after the slow passes";
        glutMainLoopEvent();
        onIdle();
    }
    EXPECT_EQ(mostWaiting, 1) << "timers waiting at once";
    EXPECT_EQ(waiting, 1) << "the timer for the next tick";
}

}
