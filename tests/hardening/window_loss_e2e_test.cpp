// The real game losing its window without being asked to close: the window destroyed by
// another client, the game's connection killed, the X server shut down or crashed. Each
// time the game leaves at once, with status 0, having printed and saved nothing.
#include "game_process.h"
#include "private_display.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

// Last: Xlib defines macros that clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a test waits before calling the game stuck: only a game that stopped answering
// reaches it.
constexpr int giveUpMillis = 60000;

double millis(std::chrono::nanoseconds span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

// Where the game's main thread stood at a moment of the test's: what it had run and waited
// for a processor until then (its /proc schedstat, as the step log notes them), so that the
// time it chose to wait from there to a step of its own can be told. Not read once it is gone.
// Read from outside the thread, the figures leave out what it is running or waiting for a
// processor for right then, so the waits counted from here come out short by that, never long.
struct Moment {
    Clock::time_point at;
    std::chrono::nanoseconds ran{0}, waited{0};
    bool read = false;
};

Moment momentOf(pid_t game)
{
    Moment m;
    std::ifstream stat("/proc/" + std::to_string(game) + "/task/" + std::to_string(game) + "/schedstat");
    long long ran = 0, waited = 0;
    m.read = bool(stat >> ran >> waited);
    m.ran = std::chrono::nanoseconds(ran);
    m.waited = std::chrono::nanoseconds(waited);
    m.at = Clock::now();
    return m;
}

// The game, now gone, left at once after the blow: sent at `struck`, landed at `landed` (the
// server had carried it out: the window destroyed, the client killed, the server itself gone).
// Counted from the step where the game took the blow: the DestroyNotify it read, on whichever
// connection heard of it first; where nothing of it is noted (an error met on the next
// request or read, a connection closed), from where it stood as the blow landed. Before that
// it may have been waiting on the server, which a loaded machine takes its time to kill. From
// there it calls exit or _exit in that pass of its loop or the next (a tick may come between
// freeglut's read of its connection and the watcher's), with no wait of its own longer than a
// step's, and is done leaving (its handlers run, or _exit called when they meet the dead
// connection) within longestChosenLeavingWait of waits of its own.
void expectLeftAtOnceAfter(GameProcess& game, Clock::time_point struck, const Moment& landed, const char* blow)
{
    const GameSteps steps = game.steps();
    std::optional<std::size_t> called = steps.next(GameStep::ExitCalled);
    if (const auto quick = steps.next(GameStep::QuickExitCalled); quick && (!called || *quick < *called))
        called = quick;
    ASSERT_TRUE(called) << "the game's call of exit or _exit noted after " << blow << "; its last steps:\n"
                        << steps.around(steps.size() ? steps.size() - 1 : 0, 12, 0);
    ASSERT_EQ(steps[*called].thread, 0) << "the main thread leaves:\n" << steps.around(*called, 12, 2);
    const std::string excerpt = steps.around(*called, 12, 4);
    ASSERT_GE(steps[*called].at, struck) << "the game left before " << blow << ":\n" << excerpt;

    std::optional<std::size_t> took;
    for (std::size_t i = steps.firstAtOrAfter(struck); i < *called && !took; ++i)
        if (steps[i].kind == GameStep::XEvent && steps[i].detail == DestroyNotify)
            took = i;
    std::size_t from = 0;
    std::chrono::nanoseconds waited{0};
    std::string since;
    if (took) {
        // A wait is timed within one thread: the main thread's first step from there on.
        for (from = *took; steps[from].thread != 0;)
            ++from;
        waited = steps.chosenWait(from, *called);
        since = "reading DestroyNotify";
    } else if (!landed.read || steps[*called].at <= landed.at) {
        std::printf("after %s: the game called exit before the blow had landed\n", blow);
        return;
    } else {
        from = steps.firstAtOrAfter(landed.at);
        // Its time in fsync, flock and X replies is noted as each call returns: the main
        // thread's last step before the moment is the nearest to it.
        std::chrono::nanoseconds blocked{0};
        for (std::size_t i = from; i-- > 0;)
            if (steps[i].thread == 0) {
                blocked = steps[i].blocked;
                break;
            }
        const GameStep& last = steps[*called];
        waited = (last.at - landed.at) - (last.ran - landed.ran) - (last.waited - landed.waited)
            - (last.blocked - blocked);
        since = "where it stood once " + std::string(blow) + " had landed";
    }
    const int ticks = steps.count(GameStep::Tick, from, *called);
    std::printf("after %s: from %s (step %zu) to the call of exit (step %zu), %d ticks and %.1f ms of the "
                "game's own waits\n",
        blow, since.c_str(), from, *called, ticks, millis(waited));
    EXPECT_LE(ticks, 1) << "ticks from " << since << " to the call of exit:\n" << excerpt;
    EXPECT_LT(millis(waited), millis(longestChosenStepWait))
        << "ms of the game's own waits from " << since << " to the call of exit:\n" << excerpt;
    // _exit runs no handlers: the game is done as it calls it.
    if (steps[*called].kind == GameStep::QuickExitCalled)
        return;
    std::optional<std::size_t> done = steps.next(GameStep::Left, *called);
    if (const auto quick = steps.next(GameStep::QuickExitCalled, *called); quick && (!done || *quick < *done))
        done = quick;
    ASSERT_TRUE(done) << "the game done leaving after " << blow << ":\n" << excerpt;
    EXPECT_LT(millis(steps.chosenWait(*called, *done)), millis(longestChosenLeavingWait))
        << "ms of the game's own waits on its way out after " << blow << ":\n" << steps.around(*done, 12, 2);
}

// The game ends by itself soon after the blow, with 0, quietly, saving nothing.
void expectGoneQuietly(GameProcess& game, Clock::time_point struck, const Moment& landed, const char* blow)
{
    const int status = game.waitForExit(giveUpMillis);
    EXPECT_NE(status, -1) << "the game was still running " << giveUpMillis << " ms after " << blow;
    EXPECT_EQ(status, 0);
    expectLeftAtOnceAfter(game, struck, landed, blow);
    EXPECT_EQ(game.output(), "");
    EXPECT_FALSE(std::filesystem::exists(game.workingDir() + "/data/scores.dat"));
}

// What another client does to the game's window.
enum class Blow { DestroyWindow, KillClient };

struct WindowCase {
    const char* name;
    Blow blow;
    // In a paused run, whose still picture is not drawn again: nothing but the watcher's
    // connection hears of the window going, where a frame being drawn may meet it first.
    bool paused = false;
};

void PrintTo(const WindowCase& c, std::ostream* out)
{
    *out << c.name;
}

class WindowLoss : public testing::TestWithParam<WindowCase> {};

// Ticks of the title run before the blow: half a second of the game's, past its start.
constexpr int titleTicks = 30;
// Ticks in a row without a frame that show a paused run standing still.
constexpr int stillTicks = 15;

TEST_P(WindowLoss, TheGameEndsWithStatusZero)
{
    GameProcess::Options options;
    options.env = {{"SDL_AUDIODRIVER", "dummy"}};
    GameProcess game(options);
    ASSERT_TRUE(game.waitForWindow()) << game.startReport();
    ASSERT_TRUE(game.waitForTicks(titleTicks)) << "the title run goes on by itself";
    if (GetParam().paused) {
        ASSERT_TRUE(game.pressRead("Return")) << "Enter read on the title menu";
        ASSERT_TRUE(game.waitForTicks(titleTicks)) << "the run going";
        const std::optional<std::size_t> p = game.pressRead("p");
        ASSERT_TRUE(p) << "p read";
        ASSERT_TRUE(game.waitForSteps([&](const GameSteps& s) { return s.longestTicksWithoutFrame(*p) >= stillTicks; }))
            << "the paused run's picture left standing, not drawn again:\n"
            << game.steps().around(game.steps().size() - 1);
    }

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = std::stoul(game.windowName(), nullptr, 16);
    const Clock::time_point struck = Clock::now();
    if (GetParam().blow == Blow::DestroyWindow)
        XDestroyWindow(display, window);
    else
        XKillClient(display, window);
    XSync(display, False);
    const Moment landed = momentOf(game.id());
    XCloseDisplay(display);

    expectGoneQuietly(game, struck, landed, "the blow to its window");
}

INSTANTIATE_TEST_SUITE_P(FromOutside, WindowLoss,
    testing::Values(WindowCase{"destroyed", Blow::DestroyWindow},
        WindowCase{"destroyedWhilePaused", Blow::DestroyWindow, true},
        WindowCase{"clientKilled", Blow::KillClient}),
    [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// The first window mapped on the root from now on; 0 if none within the patience.
Window nextMappedWindow(Display* display, int patienceMillis)
{
    const Clock::time_point until = Clock::now() + milliseconds(patienceMillis);
    while (Clock::now() < until) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display))
                return event.xmap.window;
        }
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        poll(&ready, 1, 20);
    }
    return 0;
}

// Destroyed as it appears, the window is often met first by the game's own frame being
// shown, as GLX's bad-drawable error, before the watcher hears of it. Each round strikes a
// frame later after the window is mapped than the one before, across the first frames.
TEST(WindowLoss, DestroyedAsItAppearsTheGameEndsWithStatusZero)
{
    constexpr int rounds = 24;
    constexpr int frameSteps = 8;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        GameProcess::Options options;
        options.env = {{"SDL_AUDIODRIVER", "dummy"}};
        GameProcess game(options);
        const Window window = nextMappedWindow(display, 30000);
        ASSERT_NE(window, 0u) << "round " << round << ": no window appeared\n" << game.output();
        const int frames = round % frameSteps;
        game.waitForSteps([&](const GameSteps& s) { return s.count(GameStep::Frame) >= frames; });
        XDestroyWindow(display, window);
        XSync(display, False);
        const int status = game.waitForExit(giveUpMillis);
        if (status != 0 || !game.output().empty()) {
            ++failed;
            ADD_FAILURE() << "round " << round << ", struck after " << frames
                          << " frames shown: status " << status << ", said: " << game.output();
        }
    }
    XCloseDisplay(display);
    EXPECT_EQ(failed, 0) << "of " << rounds << " rounds";
}

struct ServerCase {
    const char* name;
    int signal;
};

void PrintTo(const ServerCase& c, std::ostream* out)
{
    *out << c.name;
}

class ServerLoss : public testing::TestWithParam<ServerCase> {};

TEST_P(ServerLoss, TheGameEnds)
{
    // A second server beside the test's own, which it may stop; the game meets this one.
    PrivateDisplay server(640, 480);
    ASSERT_FALSE(server.name().empty()) << server.failure();
    GameProcess::Options options;
    options.env = {{"SDL_AUDIODRIVER", "dummy"}};
    GameProcess game(options);
    ASSERT_TRUE(game.waitForWindow()) << game.startReport();
    ASSERT_TRUE(game.waitForTicks(titleTicks)) << "the title run goes on by itself";

    // A connection of the test's own to the server: where the game stood as it broke is
    // where it stood as the server went, however long the system then takes to reap it.
    Display* witness = XOpenDisplay(server.name().c_str());
    ASSERT_NE(witness, nullptr);
    Moment landed;
    std::thread watch([&] {
        pollfd closed{ConnectionNumber(witness), POLLIN, 0};
        while (poll(&closed, 1, -1) < 0 && errno == EINTR) {
        }
        landed = momentOf(game.id());
    });
    const Clock::time_point struck = Clock::now();
    server.stopServer(GetParam().signal);
    watch.join();
    // Let go of without Xlib, which ends the process on a broken connection.
    close(ConnectionNumber(witness));
    expectGoneQuietly(game, struck, landed, "the loss of its X server");
}

INSTANTIATE_TEST_SUITE_P(XServer, ServerLoss,
    testing::Values(ServerCase{"shutDown", SIGTERM}, ServerCase{"crashed", SIGKILL}),
    [](const testing::TestParamInfo<ServerCase>& info) { return std::string(info.param.name); });

}
