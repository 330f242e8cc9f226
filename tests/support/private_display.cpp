#include "private_display.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

PrivateDisplay::PrivateDisplay(int width, int height)
{
    int ends[2];
    if (pipe(ends) != 0)
        return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid = fork();
    if (pid == 0) {
        close(ends[0]);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 1);
        dup2(devnull, 2);
        const std::string fd = std::to_string(ends[1]);
        // -noreset: the server would reset as its last client leaves, and a client coming
        // during the reset could not connect.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    // Xvfb writes its display number once it takes connections.
    std::string number;
    pollfd ready{ends[0], POLLIN, 0};
    char c;
    while (pid > 0 && poll(&ready, 1, 20000) == 1 && read(ends[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ends[0]);
    if (number.empty())
        return;
    display = ":" + number;
    if (const char* value = std::getenv("DISPLAY"))
        saved = value;
    setenv("DISPLAY", display.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay()
{
    if (!display.empty()) {
        if (saved)
            setenv("DISPLAY", saved->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}
