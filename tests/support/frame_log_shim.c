// Preloaded into the real game by the end-to-end tests that count what it does: appends the
// steady time of every frame shown (glXSwapBuffers) to the file named by LOFTLINE_FRAME_LOG,
// and of every physics step (b2World::Step, one a tick) to the file named by
// LOFTLINE_STEP_LOG, each as 8 bytes of CLOCK_MONOTONIC nanoseconds. The game itself is not
// changed.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

// Opens the log named by `variable` on first use (*log starts at -2); -1 when none is asked
// for. An event that could not be noted shows up in the test as one that did not happen.
static void note(int* log, const char* variable)
{
    if (*log == -2) {
        const char* path = getenv(variable);
        *log = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    if (*log < 0)
        return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t at = (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
    if (write(*log, &at, sizeof at) != (ssize_t)sizeof at)
        return;
}

typedef void (*SwapBuffers)(void*, unsigned long);

void glXSwapBuffers(void* display, unsigned long drawable)
{
    static SwapBuffers real;
    static int log = -2;
    if (!real)
        real = (SwapBuffers)dlsym(RTLD_NEXT, "glXSwapBuffers");
    real(display, drawable);
    note(&log, "LOFTLINE_FRAME_LOG");
}

// b2World::Step(float timeStep, int velocityIterations, int positionIterations), called
// with the world as its first argument.
typedef void (*Step)(void*, float, int, int);

void _ZN7b2World4StepEfii(void* world, float timeStep, int velocityIterations, int positionIterations)
{
    static Step real;
    static int log = -2;
    if (!real)
        real = (Step)dlsym(RTLD_NEXT, "_ZN7b2World4StepEfii");
    real(world, timeStep, velocityIterations, positionIterations);
    note(&log, "LOFTLINE_STEP_LOG");
}
