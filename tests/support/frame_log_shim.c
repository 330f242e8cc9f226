// Preloaded into the real game by the tests that count what it does.
//
// LOFTLINE_STEP_NOTES names the game's own account of itself, one fixed record a step
// (tests/support/game_steps.h reads it): each key the game read off its X connection, each
// tick (SDL_GameControllerUpdate, called once at the top of every tick), each step of the
// physics world (a tick takes none, one or more), each frame swapped, each file renamed
// into place, each pad button seen going down, exit and _exit called, and the game done
// leaving. Every record holds what the calling thread had run and waited for a processor
// until then (/proc/thread-self/schedstat) and how long it had been in fsync, flock and
// awaiting the X server's replies, so that a test can tell the time the game chose to wait
// from the time a busy machine kept it waiting. The game itself is not changed.
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <pthread.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "game_step_record.h"

// Asked of the kernel itself, so that the fast-clock shim beside this one bends no note.
static int64_t monotonicNow(void)
{
    struct timespec now;
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

// Only the game's own steps count: not those of a child it forks (which calls _exit when its
// exec fails), nor of a program it starts, which inherits none of the variables (nor of a
// launcher script run before it, which hands them on).
static char* stepLogPath;
static pid_t game;

static int isTheGame(void)
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return 0;
    exe[n] = '\0';
    const char* name = strrchr(exe, '/');
    return strcmp(name ? name + 1 : exe, "loftline") == 0;
}

__attribute__((constructor)) static void rememberTheGame(void)
{
    if (!isTheGame())
        return;
    game = getpid();
    const char* steps = getenv("LOFTLINE_STEP_NOTES");
    if (steps) {
        stepLogPath = strdup(steps);
        unsetenv("LOFTLINE_STEP_NOTES");
    }
}

// Per thread: the time spent in calls that wait on the disk, on another process's lock or
// on the X server's reply. Kept where every thread can read every other's (see leaving).
struct ThreadSlot {
    _Atomic pid_t tid;
    _Atomic int64_t blocked;
    // Its last account, taken as it ended (or 0 if it has not).
    _Atomic int ended;
    _Atomic int64_t endRan, endWaited;
};
enum { threadSlots = 256 };
static struct ThreadSlot slots[threadSlots];
static _Atomic int slotsTaken;
static __thread struct ThreadSlot* ownSlot;

static struct ThreadSlot* slotOfThisThread(void)
{
    if (!ownSlot) {
        const int i = slotsTaken++;
        if (i >= threadSlots) {
            static struct ThreadSlot spare;  // counted, but not among the others at leaving
            ownSlot = &spare;
        } else {
            ownSlot = &slots[i];
            ownSlot->tid = (pid_t)syscall(SYS_gettid);
        }
    }
    return ownSlot;
}

static void addBlocked(int64_t nanos)
{
    slotOfThisThread()->blocked += nanos;
}

static int readSchedstat(int fd, int64_t* ran, int64_t* waited)
{
    char text[128];
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    long long r = 0, w = 0;
    if (sscanf(text, "%lld %lld", &r, &w) != 2)
        return 0;
    *ran = r;
    *waited = w;
    return 1;
}

static void threadTimes(int64_t* ran, int64_t* waited)
{
    static __thread int schedstat = -2;
    *ran = 0;
    *waited = 0;
    if (schedstat == -2)
        schedstat = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (schedstat >= 0)
        readSchedstat(schedstat, ran, waited);
}

// Every thread the game starts is seen from its first instruction to its last, so that its
// account survives its end (a thread joined on the way out is gone by the end of it).
struct Start {
    void* (*routine)(void*);
    void* argument;
};

static void* startNoted(void* start)
{
    struct Start s = *(struct Start*)start;
    free(start);
    struct ThreadSlot* slot = slotOfThisThread();
    void* result = s.routine(s.argument);
    int64_t ran, waited;
    threadTimes(&ran, &waited);
    slot->endRan = ran;
    slot->endWaited = waited;
    slot->ended = 1;
    return result;
}

typedef int (*CreateThread)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*), void* argument)
{
    static CreateThread real;
    if (!real)
        real = (CreateThread)dlsym(RTLD_NEXT, "pthread_create");
    struct Start* start = malloc(sizeof *start);
    if (!start)
        return real(thread, attributes, routine, argument);
    start->routine = routine;
    start->argument = argument;
    const int result = real(thread, attributes, startNoted, start);
    if (result != 0)
        free(start);
    return result;
}

// What the other threads did on the machine (ran, waited for a processor, spent on the disk,
// a lock or the X server) from the call of exit to the end of the way out: the main thread's
// wait for them to wake and end, as far as it was the machine's and not their own choosing.
static int64_t othersAtExit[threadSlots];
static pid_t leaver;

static int64_t machineTimeOf(const struct ThreadSlot* slot)
{
    int64_t ran = 0, waited = 0;
    if (slot->ended) {
        ran = slot->endRan;
        waited = slot->endWaited;
    } else {
        char path[64];
        snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", (int)slot->tid);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            readSchedstat(fd, &ran, &waited);
            close(fd);
        }
    }
    return ran + waited + slot->blocked;
}

static void takeOthersAtExit(void)
{
    leaver = (pid_t)syscall(SYS_gettid);
    const int n = slotsTaken < threadSlots ? slotsTaken : threadSlots;
    for (int i = 0; i < n; ++i)
        othersAtExit[i] = slots[i].tid == leaver ? 0 : machineTimeOf(&slots[i]);
}

static int64_t othersSinceExit(void)
{
    int64_t sum = 0;
    const int n = slotsTaken < threadSlots ? slotsTaken : threadSlots;
    for (int i = 0; i < n; ++i)
        if (slots[i].tid != leaver && slots[i].tid != 0)
            sum += machineTimeOf(&slots[i]) - othersAtExit[i];
    return sum;
}

static void noteStep(int32_t kind, int64_t detail)
{
    static int log = -2;
    if (!stepLogPath || getpid() != game)
        return;
    if (log == -2)
        log = open(stepLogPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0)
        return;
    struct GameStepRecord record;
    memset(&record, 0, sizeof record);
    // The thread's times and the clock read as one: a thread taken off its processor between
    // them would note the time it waited for it as a wait of its own here, and as much less
    // than none at its next step. Read again, a few times at most, until nothing came between.
    for (int tries = 0; tries < 4; ++tries) {
        const int64_t before = monotonicNow();
        threadTimes(&record.ran, &record.waited);
        record.at = monotonicNow();
        if (record.at - before < 1000000)
            break;
    }
    struct ThreadSlot* slot = slotOfThisThread();
    record.blocked = slot->blocked;
    record.kind = kind;
    record.thread = (int32_t)(syscall(SYS_gettid) - game);
    record.detail = detail;
    // The note's own write may wait on the disk behind other programs' writing: the machine's
    // time, not the game's, counted as such at the thread's next step.
    const int64_t writing = monotonicNow();
    const ssize_t written = write(log, &record, sizeof record);
    slot->blocked += monotonicNow() - writing;
    if (written != (ssize_t)sizeof record)
        return;
}

typedef void (*SwapBuffers)(void*, unsigned long);

void glXSwapBuffers(void* display, unsigned long drawable)
{
    static SwapBuffers real;
    if (!real)
        real = (SwapBuffers)dlsym(RTLD_NEXT, "glXSwapBuffers");
    real(display, drawable);
    noteStep(gameStepFrame, 0);
}

// b2World::Step(float timeStep, int velocityIterations, int positionIterations), called
// with the world as its first argument: a tick takes one or more.
typedef void (*Step)(void*, float, int, int);

void _ZN7b2World4StepEfii(void* world, float timeStep, int velocityIterations, int positionIterations)
{
    static Step real;
    if (!real)
        real = (Step)dlsym(RTLD_NEXT, "_ZN7b2World4StepEfii");
    real(world, timeStep, velocityIterations, positionIterations);
    noteStep(gameStepWorldStepped, 0);
}

// The game reads its pads at the top of every tick, in menus, in play and paused alike.
typedef void (*Update)(void);

void SDL_GameControllerUpdate(void)
{
    static Update real;
    if (!real)
        real = (Update)dlsym(RTLD_NEXT, "SDL_GameControllerUpdate");
    noteStep(gameStepTick, 0);
    real();
}

// A button is noted as it is first seen down, by button and pad.
typedef uint8_t (*GetButton)(void*, int);

uint8_t SDL_GameControllerGetButton(void* controller, int button)
{
    static GetButton real;
    static void* padsSeen[8];
    static uint32_t heldOf[8];
    if (!real)
        real = (GetButton)dlsym(RTLD_NEXT, "SDL_GameControllerGetButton");
    const uint8_t down = real(controller, button);
    if (button < 0 || button >= 32)
        return down;
    int pad = 0;
    while (pad < 8 && padsSeen[pad] && padsSeen[pad] != controller)
        ++pad;
    if (pad == 8)
        return down;
    padsSeen[pad] = controller;
    const uint32_t bit = 1u << button;
    if (down && !(heldOf[pad] & bit))
        noteStep(gameStepPadPressed, button);
    heldOf[pad] = down ? heldOf[pad] | bit : heldOf[pad] & ~bit;
    return down;
}

// Every event the game takes off an X connection; keys by their unshifted keysym.
typedef int (*NextEvent)(Display*, XEvent*);

int XNextEvent(Display* display, XEvent* event)
{
    static NextEvent real;
    if (!real)
        real = (NextEvent)dlsym(RTLD_NEXT, "XNextEvent");
    const int result = real(display, event);
    if (event->type == KeyPress || event->type == KeyRelease)
        noteStep(event->type == KeyPress ? gameStepKeyPressed : gameStepKeyReleased,
            (int64_t)XLookupKeysym(&event->xkey, 0));
    else
        noteStep(gameStepXEvent, event->type);
    return result;
}

// Waits on the disk and on other games' locks, counted apart from the rest of a thread's time.
typedef int (*Fsync)(int);
typedef int (*Flock)(int, int);

static int64_t since(int64_t start)
{
    return monotonicNow() - start;
}

int fsync(int fd)
{
    static Fsync real;
    if (!real)
        real = (Fsync)dlsym(RTLD_NEXT, "fsync");
    const int64_t start = monotonicNow();
    const int result = real(fd);
    addBlocked(since(start));
    return result;
}

int fdatasync(int fd)
{
    static Fsync real;
    if (!real)
        real = (Fsync)dlsym(RTLD_NEXT, "fdatasync");
    const int64_t start = monotonicNow();
    const int result = real(fd);
    addBlocked(since(start));
    return result;
}

int flock(int fd, int operation)
{
    static Flock real;
    if (!real)
        real = (Flock)dlsym(RTLD_NEXT, "flock");
    const int64_t start = monotonicNow();
    const int result = real(fd, operation);
    addBlocked(since(start));
    return result;
}

// A reply awaited from the X server: the server's time, and its wait for a processor on a
// busy machine, not the game's. Waits for events (the display watcher's, idle) are not counted.
typedef void* (*WaitForReply)(void*, unsigned int, void**);
typedef void* (*WaitForReply64)(void*, uint64_t, void**);

static __thread int inReply;

void* xcb_wait_for_reply(void* connection, unsigned int request, void** error)
{
    static WaitForReply real;
    if (!real)
        real = (WaitForReply)dlsym(RTLD_NEXT, "xcb_wait_for_reply");
    const int outermost = inReply++ == 0;
    const int64_t start = monotonicNow();
    void* reply = real(connection, request, error);
    if (outermost)
        addBlocked(since(start));
    --inReply;
    return reply;
}

void* xcb_wait_for_reply64(void* connection, uint64_t request, void** error)
{
    static WaitForReply64 real;
    if (!real)
        real = (WaitForReply64)dlsym(RTLD_NEXT, "xcb_wait_for_reply64");
    const int outermost = inReply++ == 0;
    const int64_t start = monotonicNow();
    void* reply = real(connection, request, error);
    if (outermost)
        addBlocked(since(start));
    --inReply;
    return reply;
}

// A file put in place under its name: the score file's save ends in one of these.
typedef int (*Renameat)(int, const char*, int, const char*);
typedef int (*Renameat2)(int, const char*, int, const char*, unsigned int);
typedef int (*Linkat)(int, const char*, int, const char*, int);

int renameat(int from, const char* old, int to, const char* name)
{
    static Renameat real;
    if (!real)
        real = (Renameat)dlsym(RTLD_NEXT, "renameat");
    const int result = real(from, old, to, name);
    if (result == 0)
        noteStep(gameStepFileNamed, 0);
    return result;
}

int renameat2(int from, const char* old, int to, const char* name, unsigned int flags)
{
    static Renameat2 real;
    if (!real)
        real = (Renameat2)dlsym(RTLD_NEXT, "renameat2");
    const int result = real(from, old, to, name, flags);
    if (result == 0)
        noteStep(gameStepFileNamed, 0);
    return result;
}

int linkat(int from, const char* old, int to, const char* name, int flags)
{
    static Linkat real;
    if (!real)
        real = (Linkat)dlsym(RTLD_NEXT, "linkat");
    const int result = real(from, old, to, name, flags);
    if (result == 0)
        noteStep(gameStepFileNamed, 0);
    return result;
}

// The game leaves through exit (Escape, Quit, freeglut at a closed window) or _exit (its
// window or X server gone). Each is noted as it is called, and exit once more when its
// handlers and the game's own destructors have run: the last of them is this library's
// destructor. What comes after, the system tearing the process down, is not the game's.
__attribute__((destructor)) static void leaving(void)
{
    noteStep(gameStepLeft, leaver ? othersSinceExit() : 0);
}

typedef void (*Exit)(int);

void exit(int status)
{
    if (stepLogPath && getpid() == game && !leaver)
        takeOthersAtExit();
    noteStep(gameStepExitCalled, status);
    ((Exit)dlsym(RTLD_NEXT, "exit"))(status);
    for (;;) {
    }
}

void _exit(int status)
{
    noteStep(gameStepQuickExitCalled, status);
    ((Exit)dlsym(RTLD_NEXT, "_exit"))(status);
    for (;;) {
    }
}
