// Preloaded into the real game by the end-to-end tests that count its simulation ticks:
// appends the steady time of every physics step (b2World::Step, one a tick), as 8 bytes of
// CLOCK_MONOTONIC nanoseconds, to the file named by LOFTLINE_STEP_LOG. The game itself is
// not changed.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

// b2World::Step(float timeStep, int velocityIterations, int positionIterations), called
// with the world as its first argument.
typedef void (*Step)(void*, float, int, int);

void _ZN7b2World4StepEfii(void* world, float timeStep, int velocityIterations, int positionIterations)
{
    static Step real;
    static int log = -2;  // -2 for not opened yet
    if (!real)
        real = (Step)dlsym(RTLD_NEXT, "_ZN7b2World4StepEfii");
    real(world, timeStep, velocityIterations, positionIterations);
    if (log == -2) {
        const char* path = getenv("LOFTLINE_STEP_LOG");
        log = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    if (log >= 0) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t at = (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
        // A tick that could not be noted shows up in the test as one not run: the count
        // the tests bound from above holds all the same.
        if (write(log, &at, sizeof at) != (ssize_t)sizeof at)
            return;
    }
}
