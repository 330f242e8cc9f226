/* Preloaded into the game by the play benchmark; the game itself is not changed.
 * - Notes the time of every glXSwapBuffers, the moment a frame goes to the screen, as 8 bytes
 *   of CLOCK_MONOTONIC nanoseconds appended to the file named by LOFTLINE_SWAP_LOG.
 * - With LOFTLINE_BENCH_SEED set, seeds the random generator with that number instead of the
 *   time, so that builds measured side by side play the same road. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef void (*SwapBuffers)(void*, unsigned long);
typedef void (*Seed)(unsigned int);

static int logFile = -1;
static SwapBuffers realSwap;

__attribute__((constructor)) static void openLog(void)
{
    const char* path = getenv("LOFTLINE_SWAP_LOG");
    if (path)
        logFile = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

void glXSwapBuffers(void* display, unsigned long drawable)
{
    if (!realSwap)
        realSwap = (SwapBuffers)dlsym(RTLD_NEXT, "glXSwapBuffers");
    realSwap(display, drawable);
    if (logFile >= 0) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t nanos = (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
        ssize_t written = write(logFile, &nanos, sizeof nanos);
        (void)written;
    }
}

void srand(unsigned int seed)
{
    static Seed realSeed;
    if (!realSeed)
        realSeed = (Seed)dlsym(RTLD_NEXT, "srand");
    const char* fixed = getenv("LOFTLINE_BENCH_SEED");
    realSeed(fixed ? (unsigned int)strtoul(fixed, NULL, 10) : seed);
}
