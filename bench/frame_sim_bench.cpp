// Frame and simulation costs, measured in one run: the real display() beside the same frame
// sent primitive by primitive in immediate mode and beside the floor (display()'s geometry
// replayed from a display list compiled once); the game's own timer loop for a while with
// either; and the simulation's tick rate and stall catch-up on the test clock.
#include "immediate_frame.h"

#include "app/startup.h"
#include "game/simulation.h"
#include "game/state.h"
#include "platform/clock.h"
#include "render/frame.h"

#include "proc_stat.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;
// Each way of drawing gets a turn in every round, so a busy moment of the machine hits all
// of them alike; the median round is reported.
constexpr int rounds = 9;
constexpr int warmupFrames = 5;
constexpr int framesPerRound = 20;
constexpr double loopWarmupSeconds = 1.0;
constexpr double loopSeconds = 8.0;

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void noDisplay() {}
void noReshape(int, int) {}

void openWindow()
{
    int argc = 1;
    char name[] = "loftline-bench";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(screenWidth, screenHeight);
    windowId = glutCreateWindow("");
    glutDisplayFunc(noDisplay);
    glutReshapeFunc(noReshape);
    setUpGlState();
    for (int i = 0; i < 50; ++i)
        glutMainLoopEvent();
    windowWidth = screenWidth;
    windowHeight = screenHeight;
}

struct Way {
    Way(const char* name, std::function<void()> frame) : name(name), frame(std::move(frame)) {}

    const char* name;
    std::function<void()> frame;
    std::vector<double> millis;     // per round
    double rasteriserMillis = 0.0;  // per frame and thread, over all rounds
};

// Milliseconds per frame, each frame finished before the next starts.
void timeRound(Way& way)
{
    for (int i = 0; i < warmupFrames; ++i) {
        way.frame();
        glFinish();
    }
    int threads = 0;
    double rasterBefore = rasteriserSeconds("/proc/self/task", &threads);
    auto start = Clock::now();
    for (int i = 0; i < framesPerRound; ++i) {
        way.frame();
        glFinish();
    }
    way.millis.push_back(millisSince(start) / framesPerRound);
    double raster = rasteriserSeconds("/proc/self/task", &threads) - rasterBefore;
    if (threads > 0)
        way.rasteriserMillis += raster * 1000.0 / threads / framesPerRound / rounds;
}

// The frame's geometry and state changes, recorded once.
GLuint recordFrame()
{
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    display();
    glEndList();
    return list;
}

void frameRows()
{
    for (bool detail : {true, false}) {
        detailMode = detail;
        display();
        glFinish();
        GLuint list = recordFrame();
        std::vector<Way> ways = {{"display()", display},
            {"immediate", displayImmediate},
            {"floor", [list] {
                 glCallList(list);
                 glutSwapBuffers();
             }}};
        for (int round = 0; round < rounds; ++round)
            for (Way& way : ways)
                timeRound(way);
        glDeleteLists(list, 1);
        double now = median(ways[0].millis), before = median(ways[1].millis),
               floor = median(ways[2].millis);
        std::printf("| frame, detail %-3s, %dx%d | %8.2f ms | immediate %6.2f ms | floor %6.2f ms "
                    "| ratio %5.2f | rasteriser %5.2f ms/thread |\n",
            detail ? "on" : "off", screenWidth, screenHeight, now, before, floor, now / floor,
            ways[0].rasteriserMillis);
    }
}

int loopFrames = 0;
double loopDisplayMillis = 0.0;
void (*loopFrame)() = display;

void countedFrame()
{
    auto start = Clock::now();
    loopFrame();
    loopDisplayMillis += millisSince(start);
    ++loopFrames;
}

// The game's own loop, timer and idle callback included, on the real clock.
struct LoopResult {
    double framesPerSecond;
    double displayMillis;  // what the timer waits for: the time inside display()
};

// The timer re-arms itself for good, so it is armed once, for the first loop.
bool timerArmed = false;

LoopResult runLoop(void (*frame)())
{
    loopFrame = frame;
    glutDisplayFunc(countedFrame);
    if (!timerArmed) {
        startTicks();
        timerArmed = true;
    }
    auto start = Clock::now();
    bool counting = false;
    int framesBefore = 0;
    double displayBefore = 0.0;
    Clock::time_point from = start;
    for (;;) {
        glutMainLoopEvent();
        onIdle();
        double seconds = millisSince(start) / 1000.0;
        if (!counting && seconds >= loopWarmupSeconds) {
            counting = true;
            framesBefore = loopFrames;
            displayBefore = loopDisplayMillis;
            from = Clock::now();
        }
        if (seconds >= loopWarmupSeconds + loopSeconds)
            break;
    }
    int frames = loopFrames - framesBefore;
    LoopResult r;
    r.framesPerSecond = frames / (millisSince(from) / 1000.0);
    r.displayMillis = frames > 0 ? (loopDisplayMillis - displayBefore) / frames : 0.0;
    return r;
}

void loopRows()
{
    useRealClock();
    for (bool detail : {true, false}) {
        detailMode = detail;
        LoopResult now = runLoop(display);
        LoopResult before = runLoop(displayImmediate);
        std::printf("| game loop, detail %-3s, %.0f s | %5.1f frames/s, display() %5.2f ms "
                    "| immediate %5.1f frames/s, %5.2f ms |\n",
            detail ? "on" : "off", loopSeconds, now.framesPerSecond, now.displayMillis,
            before.framesPerSecond, before.displayMillis);
    }
}

void frameAndLoopRows()
{
    openWindow();
    if (!world)
        createWorld();
    setTestClock(0);
    std::srand(1);
    newRun();
    enterTitleMenu();
    // Let the title run build its road and drop its first block.
    for (int i = 0; i < 400; ++i) {
        advanceTestClock(16);
        advanceSimulation();
    }
    frameRows();
    loopRows();
}

void simulationRows()
{
    if (!world)
        createWorld();
    setTestClock(0);
    std::srand(1);
    newRun();
    enterTitleMenu();
    const int minutes = 10;
    auto start = Clock::now();
    std::int64_t first = ticksRun;
    for (int call = 0; call < minutes * 60 * 1000 / 16; ++call) {
        advanceTestClock(16);
        advanceSimulation();
    }
    long ticks = static_cast<long>(ticksRun - first);
    double took = millisSince(start);
    std::printf("| simulation, unattended %d min | %8.0f ticks/s | %ld ticks | %8.1f ms |\n", minutes,
        ticks / (took / 1000.0), ticks, took);

    // The longest gap still played rather than taken for a stall.
    std::int64_t before = ticksRun;
    advanceTestClock(2000);
    start = Clock::now();
    advanceSimulation();
    took = millisSince(start);
    long stallTicks = static_cast<long>(ticksRun - before);
    std::printf("| simulation, a 2 s gap caught up | %8.1f ms | %ld ticks | %8.2f us/tick |\n", took,
        stallTicks, took * 1000.0 / double(stallTicks));
}

}

int main(int argc, char** argv)
{
    bool frames = true, simulation = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--frames")
            simulation = false;
        if (std::string(argv[i]) == "--simulation")
            frames = false;
    }
    if (simulation)
        simulationRows();
    if (frames)
        frameAndLoopRows();
    return 0;
}
