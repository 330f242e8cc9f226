#include "game_steps.h"

#include "test_files.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {
using std::chrono::nanoseconds;

const char* nameOf(GameStep::Kind kind)
{
    switch (kind) {
    case GameStep::KeyPressed: return "key pressed";
    case GameStep::KeyReleased: return "key released";
    case GameStep::Tick: return "tick";
    case GameStep::Frame: return "frame";
    case GameStep::ExitCalled: return "exit called";
    case GameStep::QuickExitCalled: return "_exit called";
    case GameStep::Left: return "done leaving";
    case GameStep::PadPressed: return "pad button down";
    case GameStep::XEvent: return "X event";
    case GameStep::FileNamed: return "file named";
    case GameStep::WorldStepped: return "world stepped";
    }
    return "?";
}

// The steps that follow one another on the main thread while the game runs its loop.
bool ofTheLoop(const GameStep& step)
{
    return step.thread == 0 && step.kind != GameStep::ExitCalled && step.kind != GameStep::QuickExitCalled
        && step.kind != GameStep::Left && step.kind != GameStep::FileNamed;
}

std::int64_t keysymOf(const std::string& key)
{
    return static_cast<std::int64_t>(XStringToKeysym(key.c_str()));
}
}

GameSteps::GameSteps(const std::string& log)
{
    const std::string bytes = readFile(log);
    const std::size_t n = bytes.size() / sizeof(GameStepRecord);
    steps.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        GameStepRecord record;
        std::memcpy(&record, bytes.data() + i * sizeof record, sizeof record);
        GameStep step;
        step.kind = static_cast<GameStep::Kind>(record.kind);
        step.at = std::chrono::steady_clock::time_point(nanoseconds(record.at));
        step.ran = nanoseconds(record.ran);
        step.waited = nanoseconds(record.waited);
        step.blocked = nanoseconds(record.blocked);
        step.thread = record.thread;
        step.detail = record.detail;
        steps.push_back(step);
    }
}

std::optional<std::size_t> GameSteps::next(GameStep::Kind kind, std::size_t from, std::size_t to) const
{
    for (std::size_t i = from; i < std::min(to, steps.size()); ++i)
        if (steps[i].kind == kind)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> GameSteps::keyPressed(const std::string& key, std::size_t from, std::size_t to) const
{
    const std::int64_t keysym = keysymOf(key);
    for (std::size_t i = from; i < std::min(to, steps.size()); ++i)
        if (steps[i].kind == GameStep::KeyPressed && steps[i].thread == 0 && steps[i].detail == keysym)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> GameSteps::lastKeyPressed(const std::string& key, std::size_t before) const
{
    const std::int64_t keysym = keysymOf(key);
    for (std::size_t i = std::min(before, steps.size()); i-- > 0;)
        if (steps[i].kind == GameStep::KeyPressed && steps[i].thread == 0 && steps[i].detail == keysym)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> GameSteps::padPressed(int button, std::size_t from) const
{
    for (std::size_t i = from; i < steps.size(); ++i)
        if (steps[i].kind == GameStep::PadPressed && steps[i].detail == button)
            return i;
    return std::nullopt;
}

std::size_t GameSteps::firstAtOrAfter(std::chrono::steady_clock::time_point at) const
{
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].at >= at)
            return i;
    return steps.size();
}

int GameSteps::count(GameStep::Kind kind, std::size_t from, std::size_t to) const
{
    int n = 0;
    for (std::size_t i = from; i < std::min(to, steps.size()); ++i)
        n += steps[i].kind == kind && (kind == GameStep::FileNamed || steps[i].thread == 0);
    return n;
}

std::optional<std::size_t> GameSteps::tickAfter(std::size_t from, int n) const
{
    for (std::size_t i = from + 1; i < steps.size(); ++i)
        if (steps[i].kind == GameStep::Tick && --n == 0)
            return i;
    return std::nullopt;
}

nanoseconds GameSteps::chosenWait(std::size_t a, std::size_t b) const
{
    const GameStep& first = steps[a];
    const GameStep& last = steps[b];
    EXPECT_EQ(first.thread, last.thread) << "a wait is timed within one thread";
    return (last.at - first.at) - (last.ran - first.ran) - (last.waited - first.waited)
        - (last.blocked - first.blocked);
}

nanoseconds GameSteps::chosenWaitSinceBegun(std::size_t read, std::size_t i) const
{
    const GameStep& begun = steps[read];
    const GameStep& last = steps[i];
    if (last.thread == begun.thread)
        return chosenWait(read, i);
    // A thread that was there before the read (one that waits for work) is counted from its
    // last step before it, where it stood idle.
    for (std::size_t j = read; j-- > 0;)
        if (steps[j].thread == last.thread)
            return (last.at - begun.at) - (last.ran - steps[j].ran) - (last.waited - steps[j].waited)
                - (last.blocked - steps[j].blocked);
    nanoseconds handling{0};
    for (std::size_t j = read + 1; j < steps.size(); ++j)
        if (steps[j].thread == begun.thread) {
            handling = (steps[j].ran - begun.ran) + (steps[j].waited - begun.waited);
            break;
        }
    return (last.at - begun.at) - last.ran - last.waited - last.blocked - handling;
}

int GameSteps::longestTicksWithoutFrame(std::size_t from, std::size_t to) const
{
    int longest = 0, run = 0;
    for (std::size_t i = from; i < std::min(to, steps.size()); ++i) {
        if (steps[i].thread != 0)
            continue;
        if (steps[i].kind == GameStep::Frame)
            run = 0;
        else if (steps[i].kind == GameStep::Tick)
            longest = std::max(longest, ++run);
    }
    return longest;
}

GameSteps::Wait GameSteps::longestChosenWait(std::size_t from, std::size_t to) const
{
    Wait longest;
    std::optional<std::size_t> last;
    for (std::size_t i = from; i < std::min(to, steps.size()); ++i) {
        if (!ofTheLoop(steps[i]))
            continue;
        if (last) {
            const nanoseconds wait = chosenWait(*last, i);
            if (wait > longest.length)
                longest = {wait, i};
        }
        last = i;
    }
    return longest;
}

std::string GameSteps::around(std::size_t i, std::size_t before, std::size_t after) const
{
    std::ostringstream out;
    if (steps.empty())
        return "no step noted\n";
    const std::size_t first = i > before ? i - before : 0;
    const std::size_t end = std::min(steps.size(), i + after + 1);
    for (std::size_t j = first; j < end; ++j) {
        const GameStep& s = steps[j];
        const double ms = std::chrono::duration<double, std::milli>(s.at - steps[first].at).count();
        out << (j == i ? "> " : "  ") << j << ": +" << ms << " ms, thread " << s.thread << ", " << nameOf(s.kind);
        if (s.kind == GameStep::KeyPressed || s.kind == GameStep::KeyReleased) {
            const char* name = XKeysymToString(static_cast<KeySym>(s.detail));
            out << " " << (name ? name : "?");
        } else if (s.detail != 0) {
            out << " " << s.detail;
        }
        if (j > first && s.thread == steps[j - 1].thread)
            out << ", chosen wait since the last "
                << std::chrono::duration<double, std::milli>(chosenWait(j - 1, j)).count() << " ms";
        out << "\n";
    }
    return out.str();
}

void expectDrawnEveryTick(const GameSteps& steps, std::size_t from, std::size_t to, const std::string& what, int ticks)
{
    expectDrawnEveryTick(steps, from, to, what, ticks, longestChosenStepWait);
}

void expectDrawnEveryTick(const GameSteps& steps, std::size_t from, std::size_t to, const std::string& what, int ticks,
    std::chrono::nanoseconds longestWait)
{
    const int counted = steps.count(GameStep::Tick, from, to);
    EXPECT_GE(counted, ticks) << "ticks " << what;
    const int gap = steps.longestTicksWithoutFrame(from, to);
    EXPECT_LE(gap, 2) << "ticks in a row without a frame " << what;
    const GameSteps::Wait wait = steps.longestChosenWait(from, to);
    EXPECT_LT(wait.length, longestWait)
        << "the longest wait of the game's own between two steps " << what << ", at step " << wait.endingAt
        << ":\n" << steps.around(wait.endingAt);
}
