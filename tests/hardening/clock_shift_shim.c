// Preloaded into the real game by the clock tests. It moves the wall clock (gettimeofday,
// time, clock_gettime of CLOCK_REALTIME) by the milliseconds written in the file named by
// LOFTLINE_CLOCK_SHIFT_FILE, read afresh every few milliseconds, while the steady clock
// keeps going. The frames shown are noted by the frame-log shim preloaded beside it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

typedef int (*ClockGettime)(clockid_t, struct timespec*);
typedef int (*Gettimeofday)(struct timeval*, void*);
typedef time_t (*Time)(time_t*);

static const int64_t nanosPerSecond = 1000000000;
static const int64_t nanosPerMilli = 1000000;
static const int64_t rereadNanos = 5000000;

static ClockGettime realClockGettime(void)
{
    static _Atomic(ClockGettime) real;
    ClockGettime f = atomic_load(&real);
    if (!f) {
        f = (ClockGettime)dlsym(RTLD_NEXT, "clock_gettime");
        atomic_store(&real, f);
    }
    return f;
}

static int64_t steadyNanos(void)
{
    struct timespec now;
    realClockGettime()(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * nanosPerSecond + now.tv_nsec;
}

// The shift in nanoseconds; one thread may read the file while another uses the last value.
static int64_t shiftNanos(void)
{
    static _Atomic int64_t shift;
    static _Atomic int64_t readAt = -1;  // steady time of the last read; -1 for never
    const char* path = getenv("LOFTLINE_CLOCK_SHIFT_FILE");
    if (!path)
        return 0;
    const int64_t now = steadyNanos();
    const int64_t last = atomic_load(&readAt);
    if (last < 0 || now - last >= rereadNanos) {
        atomic_store(&readAt, now);
        char text[32];
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ssize_t n = read(fd, text, sizeof text - 1);
            close(fd);
            if (n > 0) {
                text[n] = '\0';
                atomic_store(&shift, strtoll(text, NULL, 10) * nanosPerMilli);
            }
        }
    }
    return atomic_load(&shift);
}

static void shift(struct timespec* t)
{
    int64_t nanos = (int64_t)t->tv_sec * nanosPerSecond + t->tv_nsec + shiftNanos();
    t->tv_sec = (time_t)(nanos / nanosPerSecond);
    t->tv_nsec = (long)(nanos % nanosPerSecond);
}

int clock_gettime(clockid_t clock, struct timespec* t)
{
    int result = realClockGettime()(clock, t);
    if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
        shift(t);
    return result;
}

int gettimeofday(struct timeval* restrict tv, void* restrict zone)
{
    static _Atomic(Gettimeofday) real;
    Gettimeofday f = atomic_load(&real);
    if (!f) {
        f = (Gettimeofday)dlsym(RTLD_NEXT, "gettimeofday");
        atomic_store(&real, f);
    }
    int result = f(tv, zone);
    if (result == 0) {
        struct timespec t = {tv->tv_sec, tv->tv_usec * 1000};
        shift(&t);
        tv->tv_sec = t.tv_sec;
        tv->tv_usec = t.tv_nsec / 1000;
    }
    return result;
}

time_t time(time_t* out)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    if (out)
        *out = t.tv_sec;
    return t.tv_sec;
}
