#pragma once
// The end-to-end tests' waits on the real game's own steps (tests/support/game_steps.h): a
// look at the screen comes after the ticks and the frame the game needed to show what it was
// told, never after a fixed time, and the game's leaving at Escape is counted in the tick
// that read the key.
#include "game_process.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

// The word, or a key's name, that many times, split by blanks.
inline std::string repeated(const std::string& word, int times)
{
    std::string words;
    for (int i = 0; i < times; ++i)
        words += (words.empty() ? "" : " ") + word;
    return words;
}

// Waits until the game has shown a frame after the `ticks`-th tick after step `from` (a key
// it read, say): what that tick drew is then on the screen. False only for a game that
// stopped answering, or one that draws no more (a paused run draws its picture once).
inline bool waitForFrameAfterTicks(GameProcess& game, std::size_t from, int ticks = 1)
{
    return game.waitForSteps([&](const GameSteps& s) {
        const std::optional<std::size_t> tick = s.tickAfter(from, ticks);
        return tick && s.next(GameStep::Frame, *tick);
    });
}

// The key pressed, read by the game, and a frame drawn after the tick that took it: a look at
// the screen then sees the game's answer. The step at which the game read it, if it did.
inline std::optional<std::size_t> pressAndShow(GameProcess& game, const std::string& key, int ticks = 1)
{
    const std::optional<std::size_t> read = game.pressRead(key);
    if (read)
        waitForFrameAfterTicks(game, *read, ticks);
    return read;
}

// For a game drawing continuously from step `from` on (a run, and the table it ends in,
// which is drawn at every tick too): waits until it has run `ticks` ticks since, and checks
// that every one had its frame and no wait of the game's own between two steps was long
// (expectDrawnEveryTick). A run's countdown is game time, so how many of its ticks a run
// takes depends on how long a busy machine makes each; the table's ticks make up the rest.
inline void expectDrawnEveryTickSince(GameProcess& game, std::size_t from, const std::string& what, int ticks = 400)
{
    ASSERT_TRUE(game.waitForSteps([&](const GameSteps& s) { return s.count(GameStep::Tick, from) >= ticks; }))
        << "ticks " << what;
    const GameSteps steps = game.steps();
    expectDrawnEveryTick(steps, from, steps.size(), what, ticks);
}

// A run going on from a still picture (p read at step `resumed`) shows its first frame a
// tick later than a run drawn all along, the frame before it going to the screen only with
// the next (render/presentation.cpp): within three ticks, where a busy machine has the game
// take two of them in one pass. That frame's step, checked.
inline std::optional<std::size_t> firstFrameOfTheRunAgain(const GameSteps& steps, std::size_t resumed)
{
    const std::optional<std::size_t> fourth = steps.tickAfter(resumed, 4);
    const std::optional<std::size_t> frame = steps.next(GameStep::Frame, resumed, fourth.value_or(GameSteps::npos));
    EXPECT_TRUE(frame) << "a frame within three ticks of going on:\n" << steps.around(resumed, 2, 12);
    return frame;
}

// Escape: the game gone in the tick that read it, with nothing said.
inline void quitWithEscape(GameProcess& game, const std::string& where = "")
{
    SCOPED_TRACE("Escape " + where);
    game.press("Escape");
    // Long, so that a slow way out is reported with its steps rather than as a kill.
    EXPECT_EQ(game.waitForExit(30000), 0) << "Escape ends the game";
    expectLeftInTheTickOf(game, "Escape");
    EXPECT_EQ(game.output(), "");
}

// For a game now gone: it called exit in the very pass that took step `seen` (the event that
// told it to go), with no tick and no frame between and, `timed`, no wait of its own longer
// than a step's.
inline void expectExitInThePassOf(const GameSteps& steps, std::size_t seen, const std::string& what, bool timed = true)
{
    const std::optional<std::size_t> exitCalled = steps.next(GameStep::ExitCalled, seen);
    ASSERT_TRUE(exitCalled) << "the game's call of exit noted after " << what << ":\n"
                            << steps.around(steps.size() ? steps.size() - 1 : 0, 12, 0);
    EXPECT_EQ(steps.count(GameStep::Tick, seen, *exitCalled), 0)
        << "ticks between " << what << " and exit:\n" << steps.around(*exitCalled, 12, 2);
    EXPECT_EQ(steps.count(GameStep::Frame, seen, *exitCalled), 0)
        << "frames between " << what << " and exit:\n" << steps.around(*exitCalled, 12, 2);
    if (timed && steps[seen].thread == steps[*exitCalled].thread) {
        EXPECT_LT(steps.chosenWait(seen, *exitCalled), longestChosenStepWait)
            << "the game's own wait between " << what << " and exit:\n" << steps.around(*exitCalled, 12, 2);
    }
}

// The last step before the game called exit that satisfies `is`, if any.
template <typename Is>
std::optional<std::size_t> lastBeforeExit(const GameSteps& steps, Is is)
{
    const std::size_t end = steps.next(GameStep::ExitCalled).value_or(steps.size());
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < end; ++i)
        if (is(steps[i]))
            last = i;
    return last;
}

// SDL's numbers of the pad's buttons, as the steps name them.
constexpr int padButtonA = 0;
constexpr int padButtonStart = 6;
