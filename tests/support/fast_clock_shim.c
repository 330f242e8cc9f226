// Preloaded into the real game by the end-to-end tests that play whole runs: every clock
// the process reads runs LOFTLINE_CLOCK_RATE times as fast as the real one (a whole number,
// 1 to 16), and every wait it asks for is as much shorter, so the game's own 16 ms timer,
// freeglut's timers, SDL's ticks and delays and the countdown all keep step with each other.
// A run the countdown ends is over in a fraction of the time; the game itself is not changed.
// Clocks of processor time are left alone.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <poll.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static const int64_t nanosPerSecond = 1000000000;
static const int maxRate = 16;

typedef int (*ClockGettime)(clockid_t, struct timespec*);
typedef int (*Gettimeofday)(struct timeval*, void*);
typedef int (*Nanosleep)(const struct timespec*, struct timespec*);
typedef int (*ClockNanosleep)(clockid_t, int, const struct timespec*, struct timespec*);
typedef int (*Poll)(struct pollfd*, nfds_t, int);
typedef int (*Ppoll)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);
typedef int (*Select)(int, fd_set*, fd_set*, fd_set*, struct timeval*);
typedef int (*Pselect)(int, fd_set*, fd_set*, fd_set*, const struct timespec*, const sigset_t*);
typedef int (*EpollWait)(int, struct epoll_event*, int, int);

#define REAL(type, name)                                       \
    static _Atomic(type) real_##name;                          \
    type name##Real = atomic_load(&real_##name);               \
    if (!name##Real) {                                         \
        name##Real = (type)dlsym(RTLD_NEXT, #name);            \
        atomic_store(&real_##name, name##Real);                \
    }

static int rate(void)
{
    static _Atomic int value;  // 0 for not read yet
    int r = atomic_load(&value);
    if (!r) {
        const char* text = getenv("LOFTLINE_CLOCK_RATE");
        r = text ? atoi(text) : 1;
        if (r < 1 || r > maxRate)
            r = 1;
        atomic_store(&value, r);
    }
    return r;
}

static int64_t nanosOf(const struct timespec* t)
{
    return (int64_t)t->tv_sec * nanosPerSecond + t->tv_nsec;
}

static struct timespec timespecOf(int64_t nanos)
{
    struct timespec t = {(time_t)(nanos / nanosPerSecond), (long)(nanos % nanosPerSecond)};
    return t;
}

static int scaled(clockid_t clock)
{
    return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE || clock == CLOCK_MONOTONIC
        || clock == CLOCK_MONOTONIC_RAW || clock == CLOCK_MONOTONIC_COARSE || clock == CLOCK_BOOTTIME;
}

// Each clock runs fast from the moment it is first read; until then it reads as it is.
static _Atomic int64_t origins[16];

static _Atomic int64_t* originOf(clockid_t clock)
{
    return clock >= 0 && clock < 16 ? &origins[clock] : NULL;
}

static int64_t originFor(clockid_t clock, int64_t realNow)
{
    _Atomic int64_t* slot = originOf(clock);
    int64_t expected = 0;
    // 0 stands for unset in the zeroed array: the first reader sets its reading.
    if (atomic_compare_exchange_strong(slot, &expected, realNow))
        return realNow;
    return expected;
}

// A real reading as the fast clock shows it, and back.
static int64_t fastOf(clockid_t clock, int64_t realNanos)
{
    const int64_t origin = originFor(clock, realNanos);
    return origin + (realNanos - origin) * rate();
}

static int64_t realOf(clockid_t clock, int64_t fastNanos)
{
    struct timespec now;
    REAL(ClockGettime, clock_gettime)
    clock_gettimeReal(clock, &now);
    const int64_t origin = originFor(clock, nanosOf(&now));
    return origin + (fastNanos - origin) / rate();
}

int clock_gettime(clockid_t clock, struct timespec* t)
{
    REAL(ClockGettime, clock_gettime)
    const int result = clock_gettimeReal(clock, t);
    if (result == 0 && rate() > 1 && scaled(clock) && originOf(clock))
        *t = timespecOf(fastOf(clock, nanosOf(t)));
    return result;
}

int gettimeofday(struct timeval* restrict tv, void* restrict zone)
{
    (void)zone;
    struct timespec t;
    const int result = clock_gettime(CLOCK_REALTIME, &t);
    // Declared never null, yet some callers pass null: the check must stay.
    struct timeval* volatile out = tv;
    if (result == 0 && out) {
        out->tv_sec = t.tv_sec;
        out->tv_usec = t.tv_nsec / 1000;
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

static struct timespec shortened(const struct timespec* span)
{
    return timespecOf(nanosOf(span) / rate());
}

int nanosleep(const struct timespec* span, struct timespec* left)
{
    REAL(Nanosleep, nanosleep)
    if (!span)
        return nanosleepReal(span, left);
    const struct timespec real = shortened(span);
    return nanosleepReal(&real, left);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* when, struct timespec* left)
{
    REAL(ClockNanosleep, clock_nanosleep)
    if (!when || rate() == 1 || !scaled(clock) || !originOf(clock))
        return clock_nanosleepReal(clock, flags, when, left);
    struct timespec real;
    if (flags & TIMER_ABSTIME)
        real = timespecOf(realOf(clock, nanosOf(when)));
    else
        real = shortened(when);
    return clock_nanosleepReal(clock, flags, &real, left);
}

int usleep(useconds_t micros)
{
    const struct timespec span = timespecOf((int64_t)micros * 1000);
    return nanosleep(&span, NULL);
}

unsigned int sleep(unsigned int seconds)
{
    const struct timespec span = {(time_t)seconds, 0};
    return nanosleep(&span, NULL) == 0 ? 0 : seconds;
}

static int shortenedMillis(int timeout)
{
    // A wait of a millisecond or more stays one: 0 would turn a wait into a busy loop.
    if (timeout <= 0)
        return timeout;
    const int real = timeout / rate();
    return real > 0 ? real : 1;
}

int poll(struct pollfd* fds, nfds_t count, int timeout)
{
    REAL(Poll, poll)
    return pollReal(fds, count, shortenedMillis(timeout));
}

int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout, const sigset_t* mask)
{
    REAL(Ppoll, ppoll)
    if (!timeout)
        return ppollReal(fds, count, timeout, mask);
    const struct timespec real = shortened(timeout);
    return ppollReal(fds, count, &real, mask);
}

int select(int count, fd_set* readable, fd_set* writable, fd_set* failed, struct timeval* timeout)
{
    REAL(Select, select)
    if (!timeout)
        return selectReal(count, readable, writable, failed, timeout);
    const int64_t micros = ((int64_t)timeout->tv_sec * 1000000 + timeout->tv_usec) / rate();
    struct timeval real = {(time_t)(micros / 1000000), (suseconds_t)(micros % 1000000)};
    return selectReal(count, readable, writable, failed, &real);
}

int pselect(int count, fd_set* readable, fd_set* writable, fd_set* failed, const struct timespec* timeout,
    const sigset_t* mask)
{
    REAL(Pselect, pselect)
    if (!timeout)
        return pselectReal(count, readable, writable, failed, timeout, mask);
    const struct timespec real = shortened(timeout);
    return pselectReal(count, readable, writable, failed, &real, mask);
}

int epoll_wait(int fd, struct epoll_event* events, int count, int timeout)
{
    REAL(EpollWait, epoll_wait)
    return epoll_waitReal(fd, events, count, shortenedMillis(timeout));
}
