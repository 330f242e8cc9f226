// Preloaded into the real game by the end-to-end tests that count its frames: appends the steady time of every
// frame shown (glXSwapBuffers), as 8 bytes of CLOCK_MONOTONIC nanoseconds, to the file named
// by LOFTLINE_FRAME_LOG. The game itself is not changed.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef void (*SwapBuffers)(void*, unsigned long);

void glXSwapBuffers(void* display, unsigned long drawable)
{
    static SwapBuffers real;
    static int log = -2;  // -2 for not opened yet
    if (!real)
        real = (SwapBuffers)dlsym(RTLD_NEXT, "glXSwapBuffers");
    real(display, drawable);
    if (log == -2) {
        const char* path = getenv("LOFTLINE_FRAME_LOG");
        log = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    if (log >= 0) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t at = (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
        // A frame that could not be noted shows up in the test as a frame not shown.
        if (write(log, &at, sizeof at) != (ssize_t)sizeof at)
            return;
    }
}
