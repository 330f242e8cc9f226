// Preloaded into the real game by the end-to-end tests that count what it does: appends the
// steady time of every frame shown (glXSwapBuffers) to the file named by LOFTLINE_FRAME_LOG,
// and of every physics step (b2World::Step, one a tick) to the file named by
// LOFTLINE_STEP_LOG, and of the moments the game leaves to the file named by LOFTLINE_LEFT_LOG,
// each as 8 bytes of CLOCK_MONOTONIC nanoseconds. The game itself is not changed.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// Asked of the kernel itself, so that the fast-clock shim beside this one bends no note.
static void writeNow(int log)
{
    struct timespec now;
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
    const int64_t at = (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
    if (write(log, &at, sizeof at) != (ssize_t)sizeof at)
        return;
}

// Opens the log named by `variable` on first use (*log starts at -2); -1 when none is asked
// for. An event that could not be noted shows up in the test as one that did not happen.
static void note(int* log, const char* variable)
{
    if (*log == -2) {
        const char* path = getenv(variable);
        *log = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    if (*log >= 0)
        writeNow(*log);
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

// The game leaves through exit (Escape, Quit, freeglut at a closed window) or _exit (its
// window or X server gone). Each is noted as it is called, and exit once more when its
// handlers and the game's own destructors have run: the last of them is this library's
// destructor. What comes after, the system tearing the process down, is not the game's.
// Only the game's own leaving counts: not that of a child it forks (which calls _exit when
// its exec fails), nor of a program it starts, which does not inherit the variable.
static char* leftLogPath;
static pid_t game;

__attribute__((constructor)) static void rememberTheGame(void)
{
    const char* path = getenv("LOFTLINE_LEFT_LOG");
    if (!path)
        return;
    leftLogPath = strdup(path);
    game = getpid();
    unsetenv("LOFTLINE_LEFT_LOG");
}

static void noteLeaving(void)
{
    if (!leftLogPath || getpid() != game)
        return;
    const int log = open(leftLogPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0)
        return;
    writeNow(log);
    close(log);
}

__attribute__((destructor)) static void leaving(void)
{
    noteLeaving();
}

typedef void (*Exit)(int);

void exit(int status)
{
    noteLeaving();
    ((Exit)dlsym(RTLD_NEXT, "exit"))(status);
    for (;;) {
    }
}

void _exit(int status)
{
    noteLeaving();
    ((Exit)dlsym(RTLD_NEXT, "_exit"))(status);
    for (;;) {
    }
}
