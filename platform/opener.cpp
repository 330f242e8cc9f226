#include "platform/opener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {
constexpr char opener[] = "xdg-open";
constexpr char nullDevice[] = "/dev/null";
constexpr int firstInheritedFd = 3;

// Runs in the forked go-between, which has only this thread: nothing here allocates.
[[noreturn]] void spawnOpener(const posix_spawnattr_t* attributes, char* const argv[])
{
    // Quiet, and holding none of the game's files: the X connection, the audio device.
    int quiet = open(nullDevice, O_RDWR);
    if (quiet >= 0) {
        for (int fd = 0; fd < firstInheritedFd; ++fd)
            dup2(quiet, fd);
    }
    closefrom(firstInheritedFd);
    pid_t pid;
    posix_spawnp(&pid, opener, nullptr, attributes, argv, environ);
    _exit(0);
}
}

void openAddress(const char* address)
{
    // Made before the fork, so that the go-between only has system calls left to make.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Its own session, default signals and nothing blocked: a browser that outlives the
    // game and does not share its terminal's signals.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);

    // No shell: the address is the opener's one argument, whatever characters it holds.
    // exec takes its arguments as char* but never writes to them.
    char* const argv[] = {const_cast<char*>(opener), const_cast<char*>(address), nullptr};

    // The go-between exits as soon as the opener is started, and is reaped here at once;
    // the opener, orphaned, is reaped by init however long the browser stays open.
    pid_t between = fork();
    if (between == 0)
        spawnOpener(&attributes, argv);
    if (between > 0) {
        while (waitpid(between, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawnattr_destroy(&attributes);
}
