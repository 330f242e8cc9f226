// Frame and simulation costs, measured in one run: the real display() against the floor
// (the same frame's geometry replayed from a display list compiled once), and the
// simulation's tick rate and stall catch-up on the test clock.
#include "app/startup.h"
#include "game/simulation.h"
#include "game/state.h"
#include "platform/clock.h"
#include "render/frame.h"

#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;
constexpr int warmupFrames = 30;
constexpr int measuredFrames = 300;

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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

// Milliseconds per frame, each frame finished before the next starts.
double timeFrames(const std::function<void()>& frame)
{
    for (int i = 0; i < warmupFrames; ++i) {
        frame();
        glFinish();
    }
    auto start = Clock::now();
    for (int i = 0; i < measuredFrames; ++i) {
        frame();
        glFinish();
    }
    return millisSince(start) / measuredFrames;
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
    for (bool detail : {true, false}) {
        detailMode = detail;
        double real = timeFrames(display);
        GLuint list = recordFrame();
        double floor = timeFrames([list] {
            glCallList(list);
            glutSwapBuffers();
        });
        glDeleteLists(list, 1);
        std::printf("| frame, detail %-3s, %dx%d | %8.2f ms | floor %6.2f ms | ratio %5.2f |\n",
            detail ? "on" : "off", screenWidth, screenHeight, real, floor, real / floor);
    }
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

    std::int64_t before = ticksRun;
    advanceTestClock(10 * 60 * 1000);
    start = Clock::now();
    advanceSimulation();
    took = millisSince(start);
    long stallTicks = static_cast<long>(ticksRun - before);
    std::printf("| simulation, 10-minute stall | %8.1f ms | %ld ticks | %8.2f us/tick |\n", took,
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
        frameRows();
    return 0;
}
