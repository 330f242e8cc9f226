/* Preloaded into the game by the play benchmark; the game itself is not changed.
 * - Notes the time of every glXSwapBuffers, the moment a frame goes to the screen, as 8 bytes
 *   of CLOCK_MONOTONIC nanoseconds appended to the file named by LOFTLINE_SWAP_LOG.
 * - With LOFTLINE_PHASE_LOG set, notes into that file where the main thread's time between
 *   two frames went, one record (struct PhaseRecord) a step: the top of each tick
 *   (SDL_GameControllerUpdate, called once at the top of every tick), each sleep begun and
 *   ended (nanosleep; its length asked for), glFlush begun and ended (the frame's draw calls
 *   handed to the rasteriser), glXSwapBuffers begun and ended, and within it the moment the
 *   finished picture is put on the screen (XShmPutImage or XPutImage): until then the swap
 *   waits for the rasteriser's threads. Each record carries the main thread's wait for a
 *   processor so far (/proc/thread-self/schedstat) where it is read: at the ticks and at the
 *   end of each swap. The records of a frame are written together at the end of its swap.
 * - With LOFTLINE_BENCH_SEED set, seeds the random generator with that number instead of the
 *   time, so that builds measured side by side play the same road. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "phase_record.h"

typedef void (*SwapBuffers)(void*, unsigned long);
typedef void (*Seed)(unsigned int);
typedef void (*Update)(void);
typedef int (*Sleep)(const struct timespec*, struct timespec*);
typedef void (*Flush)(void);
typedef int (*PutImage)(void*, unsigned long, void*, void*, int, int, int, int, unsigned int, unsigned int);
typedef int (*ShmPutImage)(
    void*, unsigned long, void*, void*, int, int, int, int, unsigned int, unsigned int, int);

static int logFile = -1;
static int phaseFile = -1;
static int schedstat = -1;
static pid_t mainThread;
static SwapBuffers realSwap;

/* The main thread's records since the last swap ended; only that thread writes them. */
enum { mostPending = 512 };
static struct PhaseRecord pending[mostPending];
static int pendingCount;
static int inSwap;
static int putSeen;

__attribute__((constructor)) static void openLog(void)
{
    const char* path = getenv("LOFTLINE_SWAP_LOG");
    if (path)
        logFile = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const char* phases = getenv("LOFTLINE_PHASE_LOG");
    if (phases) {
        phaseFile = open(phases, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        schedstat = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    }
    mainThread = getpid();
}

static int64_t now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static int onMainThread(void)
{
    return phaseFile >= 0 && (pid_t)syscall(SYS_gettid) == mainThread;
}

/* The main thread's wait for a processor so far, in ns; -1 if it could not be read. */
static int64_t waitedForProcessor(void)
{
    char text[128];
    const ssize_t n = schedstat >= 0 ? pread(schedstat, text, sizeof text - 1, 0) : -1;
    if (n <= 0)
        return -1;
    text[n] = '\0';
    long long ran = 0, waited = 0;
    return sscanf(text, "%lld %lld", &ran, &waited) == 2 ? (int64_t)waited : -1;
}

static void note(int32_t kind, int32_t argument, int withWait)
{
    if (pendingCount == mostPending)
        return;
    struct PhaseRecord* r = &pending[pendingCount++];
    r->time = now();
    r->waited = withWait ? waitedForProcessor() : -1;
    r->kind = kind;
    r->argument = argument;
}

static void writePending(void)
{
    if (pendingCount > 0) {
        ssize_t written = write(phaseFile, pending, sizeof pending[0] * (size_t)pendingCount);
        (void)written;
    }
    pendingCount = 0;
}

void glXSwapBuffers(void* display, unsigned long drawable)
{
    if (!realSwap)
        realSwap = (SwapBuffers)dlsym(RTLD_NEXT, "glXSwapBuffers");
    const int phases = onMainThread();
    if (phases) {
        note(PhaseSwapBegun, 0, 0);
        inSwap = 1;
        putSeen = 0;
    }
    realSwap(display, drawable);
    if (logFile >= 0) {
        int64_t nanos = now();
        ssize_t written = write(logFile, &nanos, sizeof nanos);
        (void)written;
    }
    if (phases) {
        inSwap = 0;
        note(PhaseSwapEnded, 0, 1);
        writePending();
    }
}

/* Within a swap, the picture put on the screen: the rasteriser's threads are done with it. */
static void notePut(void)
{
    if (inSwap && !putSeen && onMainThread()) {
        putSeen = 1;
        note(PhasePut, 0, 0);
    }
}

int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int srcX, int srcY,
    int dstX, int dstY, unsigned int width, unsigned int height, int sendEvent)
{
    static ShmPutImage real;
    if (!real)
        real = (ShmPutImage)dlsym(RTLD_NEXT, "XShmPutImage");
    notePut();
    return real(display, drawable, gc, image, srcX, srcY, dstX, dstY, width, height, sendEvent);
}

int XPutImage(void* display, unsigned long drawable, void* gc, void* image, int srcX, int srcY, int dstX,
    int dstY, unsigned int width, unsigned int height)
{
    static PutImage real;
    if (!real)
        real = (PutImage)dlsym(RTLD_NEXT, "XPutImage");
    notePut();
    return real(display, drawable, gc, image, srcX, srcY, dstX, dstY, width, height);
}

void glFlush(void)
{
    static Flush real;
    if (!real)
        real = (Flush)dlsym(RTLD_NEXT, "glFlush");
    // The swap flushes the frame by itself on its way (the driver's own call, which comes
    // here too); only the game's own flush is noted.
    const int phases = !inSwap && onMainThread();
    if (phases)
        note(PhaseFlushBegun, 0, 0);
    real();
    if (phases)
        note(PhaseFlushEnded, 0, 0);
}

void SDL_GameControllerUpdate(void)
{
    static Update real;
    if (!real)
        real = (Update)dlsym(RTLD_NEXT, "SDL_GameControllerUpdate");
    if (onMainThread())
        note(PhaseTick, 0, 1);
    real();
}

int nanosleep(const struct timespec* wait, struct timespec* left)
{
    static Sleep real;
    if (!real)
        real = (Sleep)dlsym(RTLD_NEXT, "nanosleep");
    const int phases = onMainThread();
    if (phases)
        note(PhaseSleepBegun, (int32_t)(wait->tv_sec * 1000 + wait->tv_nsec / 1000000), 0);
    const int result = real(wait, left);
    if (phases)
        note(PhaseSleepEnded, 0, 0);
    return result;
}

void srand(unsigned int seed)
{
    static Seed realSeed;
    if (!realSeed)
        realSeed = (Seed)dlsym(RTLD_NEXT, "srand");
    const char* fixed = getenv("LOFTLINE_BENCH_SEED");
    realSeed(fixed ? (unsigned int)strtoul(fixed, NULL, 10) : seed);
}
