// Preloaded into the real game by the tests of games saving together. Each save that comes
// to the folder's lock (flock with LOCK_EX) first makes a file named for its process in
// the folder LOFTLINE_SAVE_GATE and waits until the test removes it, so that the test lets
// every game's save at the lock at one moment. Tries again within a few seconds of that
// (a game that polls the lock) go straight to the lock. fsync takes LOFTLINE_FSYNC_MILLIS longer, as
// on a slow disk, on the real clock even beside the fast clock's library. The game itself
// is not changed.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

typedef int (*Flock)(int, int);
typedef int (*Fsync)(int);

static const long gatePollNanos = 1000000;
static const time_t retrySeconds = 3;

// Straight to the kernel: a preloaded fast clock shortens the library's sleeps.
static void pauseMillis(long millis)
{
    struct timespec pause = {millis / 1000, (millis % 1000) * 1000000};
    while (syscall(SYS_nanosleep, &pause, &pause) != 0) {
    }
}

int flock(int fd, int operation)
{
    static Flock real;
    if (!real)
        real = (Flock)dlsym(RTLD_NEXT, "flock");
    static struct timespec lastGate;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* gate = getenv("LOFTLINE_SAVE_GATE");
    if (gate && (operation & LOCK_EX) && (lastGate.tv_sec == 0 || now.tv_sec - lastGate.tv_sec > retrySeconds)) {
        char path[4096];
        snprintf(path, sizeof path, "%s/%ld", gate, (long)getpid());
        const int mark = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (mark >= 0) {
            close(mark);
            const struct timespec poll = {0, gatePollNanos};
            while (access(path, F_OK) == 0)
                nanosleep(&poll, NULL);
        }
        clock_gettime(CLOCK_MONOTONIC, &lastGate);
    }
    return real(fd, operation);
}

int fsync(int fd)
{
    static Fsync real;
    if (!real)
        real = (Fsync)dlsym(RTLD_NEXT, "fsync");
    const char* millis = getenv("LOFTLINE_FSYNC_MILLIS");
    if (millis && atol(millis) > 0)
        pauseMillis(atol(millis));
    return real(fd);
}
