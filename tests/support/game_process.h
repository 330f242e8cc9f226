#pragma once
// The real game binary, run the way a player meets it: in a working directory of its own
// under the private X server (DISPLAY), driven by real key events sent through xdotool.
#include "game_steps.h"
#include "test_files.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>


struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class GameProcess {
public:
    struct Options {
        bool withSound = true;                                   // link the shipped data/sound/
        std::vector<std::pair<std::string, std::string>> env;   // extra environment
        std::string workingDir;                                  // empty: a new temporary one
        std::string program;                                     // empty: the built game
        std::vector<std::string> args;
        // Preload the frame-log shim (first, before the options' own) for steps(): the
        // keys the game read, its ticks and frames, its way out.
        bool noteSteps = true;
        // Where the steps are noted; empty: steps.log in the working folder. Games that
        // share a working folder each need one of their own.
        std::string stepLog;
    };

    GameProcess();
    explicit GameProcess(Options options);
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Waits until the game's window is mapped; false on timeout or exit. A sanitizer build
    // starting on a busy two-core machine may take several seconds.
    bool waitForWindow(int timeoutMillis = 30000);
    WindowGeometry windowGeometry();
    // xdotool key names: Return space Up Down Left Right Escape t T ...
    void key(const std::string& name);
    // The same without the pause after it: returns once the X server has the key, so that
    // a test can time the game's answer from there.
    void press(const std::string& name);
    bool running();
    // The exit status, or -1 if the game still runs after the timeout (it is then killed).
    int waitForExit(int timeoutMillis);
    // What the game has done so far, step by step (with noteSteps).
    GameSteps steps() const;
    // Waits until the game's steps satisfy `done`; false if the game is gone first or the
    // limit passes, which only a game that stopped answering reaches.
    bool waitForSteps(const std::function<bool(const GameSteps&)>& done, int timeoutMillis = 60000);
    // Waits until the game has run `ticks` more ticks than it had when called: instead of a
    // fixed sleep, the time for the game to have had its chance to act.
    bool waitForTicks(int ticks, int timeoutMillis = 60000);
    // press(), then waits until the game has read the key; the index of that step, which a
    // bound on the game's answer counts from.
    std::optional<std::size_t> pressRead(const std::string& name, int timeoutMillis = 60000);
    // Everything the game wrote to stdout and stderr.
    std::string output();
    // For the message of a start that failed: the game's log, and its X server's state and
    // log when that is a PrivateDisplay of this process.
    std::string startReport();
    const std::string& workingDir() const { return dir; }
    // The X window id, as xwininfo prints it (after waitForWindow).
    const std::string& windowName() const { return window; }
    pid_t id() const { return pid; }

private:
    std::string dir;
    std::string stepLog;
    bool ownDir = false;
    pid_t pid = -1;
    int status = -1;
    std::string window;
};

// The game's own waits on its way out, from exit called to done: waking and joining its
// sound and save threads. Idle they come to a few ms; one that waits for a save or for the
// sound to drain waits far longer.
constexpr std::chrono::milliseconds longestChosenLeavingWait{1000};
// Checks, for a game now gone that was told to go by the key `key` (an X key name: Escape,
// or Return on Quit), that it called exit in the very pass it read the key in (no tick, no
// frame between, and no wait of its own there longer than longestChosenStepWait), and was
// then done leaving within longestChosenLeavingWait of waits of its own.
void expectLeftInTheTickOf(GameProcess& game, const std::string& key);

// How long a save's own thread may choose to wait between the key (or pad button) that
// confirmed the table and the file named in its place: it writes, reads and renames a few
// small files, in milliseconds. The disk's syncs and another game's hold on the folder's
// lock are not counted (chosenWait leaves fsync and flock out), so a slow disk and a lock
// held elsewhere pass; a save held back for seconds does not.
constexpr std::chrono::milliseconds longestChosenSaveWait{2000};
// For a game whose table was confirmed by the key or button it read at step `read`: waits
// until a save has named a file after it and `saved` says the file holds it, then checks
// the saving thread's own waiting from the read to its last naming against
// longestChosenSaveWait. The step that named the file, or none (a failure) if no save came
// within the limit, which only a game that stopped saving reaches.
std::optional<std::size_t> expectSavedInTheStepsOf(GameProcess& game, std::size_t read,
    const std::function<bool()>& saved);

// How long a test waits for a save the game makes to reach the file. The game syncs it to
// the disk, and one small fsync behind 3 GB of a build's unwritten output took 0.9 s here;
// beside the whole suite, just built, it may take many times that. Waiting longer costs
// nothing when the save comes at once.
constexpr std::chrono::seconds savePatience{30};

// How much faster than the real one the game's clocks run under useFastClock: a run the
// countdown ends takes half the time. No more: the game takes a gap of two seconds between
// frames for a stopped machine and pauses the run, and at this rate a busy machine must
// hold the game back a whole real second for that.
constexpr int fastClockRate = 2;
// Preloads tests/support/fast_clock_shim.c into the game: every clock it reads and every
// wait it asks for, rate times as fast. Beside any shim the options preload already.
void useFastClock(GameProcess::Options& options, int rate = fastClockRate);

// The screen's size as the X server reports it.
WindowGeometry screenGeometry();
// Root mean square, 0..1, of 16-bit samples as SDL's disk driver writes them.
double rms(const std::string& raw);
