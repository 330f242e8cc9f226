#pragma once
// What the real game did, step by step, as the frame-log shim noted it from inside the game
// (tests/support/frame_log_shim.c): the keys it read, its ticks and frames, the files it
// renamed into place, its way out. Bounds on how soon the game answers a player are counted
// in these steps from the moment the game took the event, so a busy machine, which delays
// every step alike, cannot widen them. Where a span must be timed, what is bounded is the
// time the game chose to wait in it, not the span (chosenWait below).
#include "game_step_record.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct GameStep {
    enum Kind : std::int32_t {
        KeyPressed = gameStepKeyPressed,
        KeyReleased = gameStepKeyReleased,
        Tick = gameStepTick,
        Frame = gameStepFrame,
        ExitCalled = gameStepExitCalled,
        QuickExitCalled = gameStepQuickExitCalled,
        Left = gameStepLeft,
        PadPressed = gameStepPadPressed,
        XEvent = gameStepXEvent,
        FileNamed = gameStepFileNamed,
        WorldStepped = gameStepWorldStepped,
    };
    Kind kind = Tick;
    std::chrono::steady_clock::time_point at;
    std::chrono::nanoseconds ran{0}, waited{0}, blocked{0};
    int thread = 0;  // 0: the main thread
    std::int64_t detail = 0;
};

class GameSteps {
public:
    GameSteps() = default;
    // Everything noted in the log so far.
    explicit GameSteps(const std::string& log);

    const std::vector<GameStep>& all() const { return steps; }
    std::size_t size() const { return steps.size(); }
    const GameStep& operator[](std::size_t i) const { return steps[i]; }

    // The first step of that kind at or after `from` (and before `to`); a key by its X name
    // (Escape, Return, F11, p, space), a pad button by SDL's number.
    std::optional<std::size_t> next(GameStep::Kind kind, std::size_t from = 0, std::size_t to = npos) const;
    std::optional<std::size_t> keyPressed(const std::string& key, std::size_t from = 0, std::size_t to = npos) const;
    std::optional<std::size_t> lastKeyPressed(const std::string& key, std::size_t before = npos) const;
    std::optional<std::size_t> padPressed(int button, std::size_t from = 0) const;
    // The first step at or after a moment of the test's.
    std::size_t firstAtOrAfter(std::chrono::steady_clock::time_point at) const;
    // Steps of that kind in [from, to).
    int count(GameStep::Kind kind, std::size_t from = 0, std::size_t to = npos) const;
    // The index of the n-th (1 = the next) tick after `from`, if noted.
    std::optional<std::size_t> tickAfter(std::size_t from, int n = 1) const;

    // Between two steps of one thread: the time it chose to wait (asleep, on a lock of its
    // own process, on the X server or the renderer's threads), that is the span less what it
    // ran, what it waited for a processor, and what it spent in fsync and flock. A loaded
    // machine lengthens the span but not this; a game that sleeps lengthens both.
    std::chrono::nanoseconds chosenWait(std::size_t a, std::size_t b) const;
    // The same for a step `i` of a thread begun while the main thread handled the event it
    // read at step `read` (a save's, started at Enter): the span from the read less all that
    // thread ran, waited for a processor and spent in fsync and flock since it began, and
    // less what the main thread ran and waited for a processor until its next step, in which
    // the thread began. A thread noted before the read (one that waits for work) is counted
    // from its last step before it instead.
    std::chrono::nanoseconds chosenWaitSinceBegun(std::size_t read, std::size_t i) const;

    // The longest run of ticks in [from, to) with no frame between them: 1 where every tick
    // is followed by its frame.
    int longestTicksWithoutFrame(std::size_t from = 0, std::size_t to = npos) const;
    // The longest wait the main thread chose between two of its successive steps in [from, to),
    // and the step it ended at.
    struct Wait {
        std::chrono::nanoseconds length{0};
        std::size_t endingAt = 0;
    };
    Wait longestChosenWait(std::size_t from = 0, std::size_t to = npos) const;

    // For a failure's message: the steps around one, one a line.
    std::string around(std::size_t i, std::size_t before = 6, std::size_t after = 6) const;

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    std::vector<GameStep> steps;
};

// How long the game may choose to wait between two steps in play or in a menu: a tick's
// 16 ms period, its 5 ms sleep and the renderer's and the X server's answers. A stall the
// player would see (a tenth of a second and more) is beyond it.
constexpr std::chrono::milliseconds longestChosenStepWait{100};

// Checks, for a game drawing continuously through [from, to): every tick followed by its frame
// (a gap of a tick or two at most) and no wait of the game's own longer than
// longestChosenStepWait; `what` names the span. At least `ticks` ticks must lie in it.
void expectDrawnEveryTick(const GameSteps& steps, std::size_t from, std::size_t to, const std::string& what,
    int ticks = 1);
// The same with another bound on the game's own waits, for a span whose fault is a longer
// stall: the game's waits on the X server take in the server's own wait for a processor,
// which a machine loaded many times over stretches past longestChosenStepWait.
void expectDrawnEveryTick(const GameSteps& steps, std::size_t from, std::size_t to, const std::string& what,
    int ticks, std::chrono::nanoseconds longestWait);
