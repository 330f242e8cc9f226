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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

// Last: Xlib defines macros that clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a test waits before calling the game stuck.
constexpr int giveUpMillis = 10000;

long long millisSince(Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// The game ends by itself soon after the blow struck, with 0, quietly, saving nothing.
void expectGoneQuietly(GameProcess& game, Clock::time_point struck, const char* blow)
{
    const int status = game.waitForExit(giveUpMillis);
    const long long took = millisSince(struck);
    EXPECT_NE(status, -1) << "the game was still running " << giveUpMillis << " ms after " << blow;
    EXPECT_EQ(status, 0);
    expectLeftAtOnce(game, struck, blow);
    EXPECT_EQ(game.output(), "");
    EXPECT_FALSE(std::filesystem::exists(game.workingDir() + "/data/scores.dat"));
    testing::Test::RecordProperty("gone_after_ms", std::to_string(took));
    std::printf("gone %lld ms after %s\n", took, blow);
}

// What another client does to the game's window.
enum class Blow { DestroyWindow, KillClient };

struct WindowCase {
    const char* name;
    Blow blow;
};

void PrintTo(const WindowCase& c, std::ostream* out)
{
    *out << c.name;
}

class WindowLoss : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowLoss, TheGameEndsWithStatusZero)
{
    GameProcess::Options options;
    options.env = {{"SDL_AUDIODRIVER", "dummy"}};
    options.noteLeaving = true;
    GameProcess game(options);
    ASSERT_TRUE(game.waitForWindow()) << game.startReport();
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_TRUE(game.running()) << "the title run goes on by itself";

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = std::stoul(game.windowName(), nullptr, 16);
    if (GetParam().blow == Blow::DestroyWindow)
        XDestroyWindow(display, window);
    else
        XKillClient(display, window);
    XSync(display, False);
    const Clock::time_point struck = Clock::now();
    XCloseDisplay(display);

    expectGoneQuietly(game, struck, "losing its window");
}

INSTANTIATE_TEST_SUITE_P(FromOutside, WindowLoss,
    testing::Values(WindowCase{"destroyed", Blow::DestroyWindow},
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
// little later after the window is mapped, across the first frames.
TEST(WindowLoss, DestroyedAsItAppearsTheGameEndsWithStatusZero)
{
    constexpr int rounds = 24;
    constexpr int delayStepMillis = 15;
    constexpr int delaySteps = 8;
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
        std::this_thread::sleep_for(milliseconds(delayStepMillis * (round % delaySteps)));
        XDestroyWindow(display, window);
        XSync(display, False);
        const int status = game.waitForExit(giveUpMillis);
        if (status != 0 || !game.output().empty()) {
            ++failed;
            ADD_FAILURE() << "round " << round << ", struck " << delayStepMillis * (round % delaySteps)
                          << " ms after the map: status " << status << ", said: " << game.output();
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
    options.noteLeaving = true;
    GameProcess game(options);
    ASSERT_TRUE(game.waitForWindow()) << game.startReport();
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_TRUE(game.running()) << "the title run goes on by itself";

    const Clock::time_point struck = Clock::now();
    server.stopServer(GetParam().signal);
    expectGoneQuietly(game, struck, "its X server went");
}

INSTANTIATE_TEST_SUITE_P(XServer, ServerLoss,
    testing::Values(ServerCase{"shutDown", SIGTERM}, ServerCase{"crashed", SIGKILL}),
    [](const testing::TestParamInfo<ServerCase>& info) { return std::string(info.param.name); });

}
