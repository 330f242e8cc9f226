// The real game with its wall clock set back and forward by minutes while it runs, as NTP,
// a resume from suspend or a hand-set clock do; the steady clock keeps going. The frames
// keep coming at the rate they came before the first jump, with no stall beyond a tick.
#include "game_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifndef LOFTLINE_CLOCK_SHIFT_SHIM
#error "LOFTLINE_CLOCK_SHIFT_SHIM must name the preloaded clock shim"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds phaseLength{1500};
// The most frames a phase can hold at the game's timer, one every 16 ms.
constexpr int timerFrames = phaseLength.count() / 16;
// Half the shortest jump back.
constexpr double longestWaitMillis = 500.0;
// The game's ticks before the first phase: past the first frames of its full-screen window.
constexpr int settlingTicks = 30;

struct Phase {
    const char* name;
    long long shiftMillis;  // the wall clock's offset from now on...
    bool fromStart;         // ...or its offset from the moment the game started
};

// In turn: back a second (less than the game has run), back two minutes, forward two
// minutes (four from there), back an hour (to before the game started, where freeglut's
// unsigned clock wraps round), back to the true time, and back to half a second before the
// game started, so that the clock passes that moment again while the game runs.
const Phase phases[] = {
    {"back a second", -1000, false},
    {"back two minutes", -120000, false},
    {"forward two minutes", 120000, false},
    {"back an hour, before the start", -3600000, false},
    {"forward to the true time", 0, false},
    {"back to just before the start, and past it", -500, true},
};

struct Span {
    int frames = 0;
    double longestGapMillis = 0;  // counted from the last frame before the span
};

Span framesIn(const std::vector<std::int64_t>& times, std::int64_t from, std::int64_t to)
{
    Span span;
    std::int64_t previous = from;
    for (std::int64_t t : times) {
        if (t < from) {
            previous = t;
            continue;
        }
        if (t >= to)
            break;
        ++span.frames;
        span.longestGapMillis = std::max(span.longestGapMillis, (t - previous) / 1e6);
        previous = t;
    }
    span.longestGapMillis = std::max(span.longestGapMillis, (to - previous) / 1e6);
    return span;
}

TEST(ClockJumps, FramesKeepComingWhileTheWallClockJumps)
{
    const TemporaryFolder folder;  // removed on every way out
    const std::string& dir = folder.path;
    const std::string shiftFile = dir + "/shift";
    writeFile(shiftFile, "0");
    GameProcess::Options options;
    options.withSound = false;
    options.env = {{"LD_PRELOAD", LOFTLINE_CLOCK_SHIFT_SHIM}, {"LOFTLINE_CLOCK_SHIFT_FILE", shiftFile}};
    std::vector<Clock::time_point> starts;
    std::vector<std::int64_t> times;
    {
        const Clock::time_point launched = Clock::now();
        GameProcess game(options);
        ASSERT_TRUE(game.waitForWindow()) << game.startReport();
        // Past the first frames of the full-screen window: the rate before any jump.
        ASSERT_TRUE(game.waitForTicks(settlingTicks)) << "the title run goes on by itself";
        starts.push_back(Clock::now());
        std::this_thread::sleep_for(phaseLength);
        for (const Phase& phase : phases) {
            long long shift = phase.shiftMillis;
            if (phase.fromStart)
                shift -= std::chrono::duration_cast<milliseconds>(Clock::now() - launched).count();
            writeFile(shiftFile, std::to_string(shift));
            starts.push_back(Clock::now());
            std::this_thread::sleep_for(phaseLength);
        }
        starts.push_back(Clock::now());
        ASSERT_TRUE(game.running());
        game.press("Escape");
        EXPECT_EQ(game.waitForExit(60000), 0) << "Escape ends the game";
        expectLeftInTheTickOf(game, "Escape");
        EXPECT_EQ(game.output(), "");
        const GameSteps steps = game.steps();
        for (const GameStep& step : steps.all())
            if (step.kind == GameStep::Frame && step.thread == 0)
                times.push_back(steadyNanos(step.at));
    }

    const Span before = framesIn(times, steadyNanos(starts[0]), steadyNanos(starts[1]));
    std::printf("before any jump: %d frames in %lld ms, longest gap %.1f ms\n", before.frames,
        static_cast<long long>(phaseLength.count()), before.longestGapMillis);
    ASSERT_GT(before.frames, 0) << "the shim noted no frames";
    for (std::size_t i = 0; i < std::size(phases); ++i) {
        const Span after = framesIn(times, steadyNanos(starts[i + 1]), steadyNanos(starts[i + 2]));
        std::printf("%s: %d frames, longest gap %.1f ms\n", phases[i].name, after.frames,
            after.longestGapMillis);
        RecordProperty(std::string("longest_gap_ms_") + std::to_string(i),
            std::to_string(after.longestGapMillis));
        // A game held up by the clock waits out the jump: a second at the least, and no frame
        // in it. Margins for a loaded machine, where frames came half as often as at a
        // quieter moment of the same run, and single frames 150 ms late.
        EXPECT_GE(after.frames, before.frames / 4)
            << phases[i].name << ": frames at the rate they came before the jumps";
        EXPECT_LT(after.longestGapMillis, longestWaitMillis)
            << phases[i].name << ": the longest wait for a frame";
        // Nor faster: a jump must not have ticks run twice over. The timer comes at most
        // every 16 ms, however quiet the machine is or was before.
        EXPECT_LE(after.frames, timerFrames + 5)
            << phases[i].name << ": frames no faster than the timer's pace";
    }
}

}
