#include "game_process.h"

#include "private_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef LOFTLINE_BINARY
#error "LOFTLINE_BINARY must name the game binary"
#endif
#ifndef LOFTLINE_FAST_CLOCK_SHIM
#error "LOFTLINE_FAST_CLOCK_SHIM must name the fast-clock shim"
#endif
#ifndef LOFTLINE_FRAME_LOG_SHIM
#error "LOFTLINE_FRAME_LOG_SHIM must name the frame-log shim"
#endif
#ifndef LOFTLINE_SOURCE_DIR
#error "LOFTLINE_SOURCE_DIR must name the repository"
#endif
#ifndef LOFTLINE_SHIM_DIR
#error "LOFTLINE_SHIM_DIR must name the folder of the preloaded shims"
#endif

namespace fs = std::filesystem;

namespace {
void sleepFor(int millis)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
}

// Beside whatever the options preload already: after it, or before it with `first`.
void preload(GameProcess::Options& options, const char* shim, bool first = false)
{
    for (auto& [name, value] : options.env)
        if (name == "LD_PRELOAD") {
            value = first ? std::string(shim) + ":" + value : value + ":" + shim;
            return;
        }
    options.env.emplace_back("LD_PRELOAD", shim);
}

bool preloads(const GameProcess::Options& options)
{
    for (const auto& [name, value] : options.env)
        if (name == "LD_PRELOAD")
            return true;
    return false;
}
}

void useFastClock(GameProcess::Options& options, int rate)
{
    preload(options, LOFTLINE_FAST_CLOCK_SHIM);
    // The shim takes whole rates from 1 to 16; with anything else it runs the clocks at the real
    // speed.
    options.env.emplace_back("LOFTLINE_CLOCK_RATE", std::to_string(rate));
}

WindowGeometry screenGeometry()
{
    // If xdotool prints nothing, the width reads as 0.
    WindowGeometry g;
    std::istringstream in(capture("xdotool getdisplaygeometry 2>/dev/null"));
    in >> g.width >> g.height;
    return g;
}

GameProcess::GameProcess() : GameProcess(Options{}) {}

GameProcess::GameProcess(Options options)
{
    if (options.workingDir.empty()) {
        dir = makeTempDir();
        ownDir = true;
    } else {
        dir = options.workingDir;
    }
    stepLog = options.stepLog.empty() ? dir + "/steps.log" : options.stepLog;
    // A game's steps are its own: what an earlier game in the folder noted goes first.
    std::error_code ignored;
    fs::remove(stepLog, ignored);
    fs::create_directories(fs::path(dir) / "data");
    if (options.withSound && !fs::exists(fs::path(dir) / "data" / "sound"))
        fs::create_directory_symlink(fs::path(LOFTLINE_SOURCE_DIR) / "data" / "sound",
            fs::path(dir) / "data" / "sound");

    // First, so that its note of time spent in fsync and flock takes in what the shims after
    // it add there (a slow disk played by the save gate).
    if (options.noteSteps) {
        preload(options, LOFTLINE_FRAME_LOG_SHIM, true);
        options.env.emplace_back("LOFTLINE_STEP_NOTES", stepLog);
    }
    // The shims go by their names alone and are found here: see tests/CMakeLists.txt.
    if (preloads(options)) {
        const char* inherited = std::getenv("LD_LIBRARY_PATH");
        options.env.emplace_back("LD_LIBRARY_PATH",
            std::string(LOFTLINE_SHIM_DIR) + (inherited && *inherited ? std::string(":") + inherited : ""));
    }

    std::string log = dir + "/game.log";
    const pid_t test = getpid();
    pid = fork();
    if (pid == 0) {
        // A test killed on its way (a timeout, Ctrl+C, a crash) takes its game with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != test)
            _exit(127);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        for (auto& [name, value] : options.env)
            setenv(name.c_str(), value.c_str(), 1);
        std::string program = options.program.empty() ? LOFTLINE_BINARY : options.program;
        std::vector<char*> argv{program.data()};
        for (std::string& arg : options.args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
}

GameProcess::~GameProcess()
{
    // running() also reaps a game that has already ended. A live one is killed and waited for
    // first, so that it no longer writes into the directory being removed.
    if (running()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (ownDir)
        removeTree(dir);
}

bool GameProcess::running()
{
    // Once reaped, the pid may belong to another process, so it is never waited for again.
    if (pid <= 0 || status != -1)
        return false;
    int st = 0;
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) {
        // A death by signal becomes 128 plus its number, as in a shell: SIGSEGV, 11, gives 139.
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    return true;
}

bool GameProcess::waitForWindow(int timeoutMillis)
{
    // freeglut names no process on its window, and a window manager puts a frame of its own
    // around it: the game's window is the viewable one of the game's class, which it sets
    // right after making it. Each test has an X server of its own.
    for (int waited = 0; waited < timeoutMillis; waited += 50) {
        std::istringstream found(capture("xdotool search --onlyvisible --classname '^loftline$' 2>/dev/null"));
        unsigned long id = 0;
        if (found >> id) {
            std::ostringstream hex;
            hex << "0x" << std::hex << id;
            window = hex.str();
            return true;
        }
        if (!running())
            return false;
        sleepFor(50);
    }
    return false;
}

WindowGeometry GameProcess::windowGeometry()
{
    WindowGeometry g;
    if (window.empty())
        return g;
    // Where the window itself lies on the screen, inside a window manager's frame if it has
    // one (xdotool's position counts the frame's offset twice).
    std::istringstream in(capture("xwininfo -id " + window + " 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '));
        const int value = std::atoi(line.c_str() + colon + 1);
        if (name == "Absolute upper-left X") g.x = value;
        if (name == "Absolute upper-left Y") g.y = value;
        if (name == "Width") g.width = value;
        if (name == "Height") g.height = value;
    }
    return g;
}

void GameProcess::key(const std::string& name)
{
    // Through XTEST, as a keyboard would: with no window named, xdotool types into the
    // focused window, and the full-screen window is under the pointer.
    press(name);
    sleepFor(30);
}

void GameProcess::press(const std::string& name)
{
    // The name goes unquoted into the command, so "space space" sends two key presses in one call.
    capture("xdotool key " + name + " 2>/dev/null");
}

int GameProcess::waitForExit(int timeoutMillis)
{
    // Only the sleeps are counted, so the real wait can be somewhat longer than the timeout.
    for (int waited = 0; waited < timeoutMillis; waited += 10) {
        if (!running())
            return status;
        sleepFor(10);
    }
    if (running()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        // 128 + 9 for SIGKILL. Setting it marks the child as reaped, so the destructor does not
        // signal the pid again.
        status = 137;
        return -1;
    }
    return status;
}

GameSteps GameProcess::steps() const
{
    return GameSteps(stepLog);
}

bool GameProcess::waitForSteps(const std::function<bool(const GameSteps&)>& done, int timeoutMillis)
{
    for (int waited = 0; waited < timeoutMillis; waited += 10) {
        if (done(steps()))
            return true;
        if (!running())
            return done(steps());
        sleepFor(10);
    }
    return done(steps());
}

bool GameProcess::waitForTicks(int ticks, int timeoutMillis)
{
    const int before = steps().count(GameStep::Tick);
    return waitForSteps([&](const GameSteps& s) { return s.count(GameStep::Tick) >= before + ticks; }, timeoutMillis);
}

std::optional<std::size_t> GameProcess::pressRead(const std::string& name, int timeoutMillis)
{
    const std::size_t from = steps().size();
    press(name);
    std::optional<std::size_t> read;
    waitForSteps([&](const GameSteps& s) { return bool(read = s.keyPressed(name, from)); }, timeoutMillis);
    return read;
}

std::optional<std::size_t> expectSavedInTheStepsOf(GameProcess& game, std::size_t read, const std::function<bool()>& saved)
{
    std::optional<std::size_t> named;
    // The file holds the save, so its last naming is done; its note follows at once, and two
    // ticks of the game are the time for it to be in the log.
    const bool done
        = game.waitForSteps([&](const GameSteps& steps) { return bool(named = steps.next(GameStep::FileNamed, read)); })
        && waitFor(saved, std::chrono::milliseconds(60000)) && game.waitForTicks(2);
    const GameSteps steps = game.steps();
    if (!done || !named) {
        ADD_FAILURE() << "no save noted after the table was confirmed at step " << read
                      << (named ? ", or not the one the file shows" : "") << ":\n" << steps.around(read, 6, 12);
        return std::nullopt;
    }
    // The save ends in its last naming: a hidden draft named first, then renamed over the file.
    std::size_t last = *named;
    for (std::size_t i = *named + 1; i < steps.size(); ++i)
        if (steps[i].kind == GameStep::FileNamed && steps[i].thread == steps[*named].thread)
            last = i;
    const std::chrono::nanoseconds waited = steps.chosenWaitSinceBegun(read, last);
    std::printf("the save named the file %.1f ms after the confirming key, %.1f ms of it its own waiting\n",
        std::chrono::duration<double, std::milli>(steps[last].at - steps[read].at).count(),
        std::chrono::duration<double, std::milli>(waited).count());
    EXPECT_LT(waited, longestChosenSaveWait)
        << "the save's own waiting from the confirming key to the file named in place; "
        << std::chrono::duration<double, std::milli>(steps[last].at - steps[read].at).count()
        << " ms in all, of which it ran "
        << std::chrono::duration<double, std::milli>(steps[last].ran).count() << " ms, waited for a processor "
        << std::chrono::duration<double, std::milli>(steps[last].waited).count() << " ms and for the disk or the lock "
        << std::chrono::duration<double, std::milli>(steps[last].blocked).count() << " ms";
    return last;
}

void expectLeftInTheTickOf(GameProcess& game, const std::string& key)
{
    const GameSteps steps = game.steps();
    std::optional<std::size_t> exitCalled = steps.next(GameStep::ExitCalled);
    if (!exitCalled)
        exitCalled = steps.next(GameStep::QuickExitCalled);
    ASSERT_TRUE(exitCalled) << "the game's call of exit noted, after " << key << "; its last steps:\n"
                            << steps.around(steps.size() ? steps.size() - 1 : 0, 12, 0);
    const std::optional<std::size_t> read = steps.lastKeyPressed(key, *exitCalled);
    ASSERT_TRUE(read) << key << " read by the game before it called exit:\n" << steps.around(*exitCalled, 12, 2);
    EXPECT_EQ(steps.count(GameStep::Tick, *read, *exitCalled), 0)
        << "ticks between reading " << key << " and calling exit:\n" << steps.around(*exitCalled, 12, 2);
    EXPECT_EQ(steps.count(GameStep::Frame, *read, *exitCalled), 0)
        << "frames between reading " << key << " and calling exit:\n" << steps.around(*exitCalled, 12, 2);
    if (steps[*exitCalled].thread == 0) {
        EXPECT_LT(steps.chosenWait(*read, *exitCalled), longestChosenStepWait)
            << "the game's own wait between reading " << key << " and calling exit:\n"
            << steps.around(*exitCalled, 12, 2);
    }
    // _exit runs no handlers: the game is done as it calls it.
    if (steps[*exitCalled].kind == GameStep::QuickExitCalled)
        return;
    const std::optional<std::size_t> left = steps.next(GameStep::Left, *exitCalled);
    ASSERT_TRUE(left) << "the game done leaving after " << key;
    // Less what the threads it woke and joined did on the machine meanwhile: their time on a
    // processor, waiting for one, and on the disk, a lock or the X server.
    const std::chrono::nanoseconds waited
        = std::max(std::chrono::nanoseconds(0), steps.chosenWait(*exitCalled, *left) - std::chrono::nanoseconds(steps[*left].detail));
    std::printf("after %s: the game's own waits on its way out %.1f ms (%.1f ms in all)\n", key.c_str(),
        std::chrono::duration<double, std::milli>(waited).count(),
        std::chrono::duration<double, std::milli>(steps[*left].at - steps[*exitCalled].at).count());
    EXPECT_LT(waited, longestChosenLeavingWait) << "the game's own waits on its way out after " << key;
}

std::string GameProcess::output()
{
    return readFile(dir + "/game.log");
}

std::string GameProcess::startReport()
{
    return startFailure(output(), PrivateDisplay::current());
}

double rms(const std::string& raw)
{
    // Two bytes a sample; an odd last byte is dropped. Samples of 16384 and -16384 give 16384 /
    // 32768 = 0.5.
    size_t n = raw.size() / 2;
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        std::int16_t s;
        std::memcpy(&s, raw.data() + 2 * i, 2);
        sum += double(s) * double(s);
    }
    return std::sqrt(sum / double(n)) / 32768.0;
}
