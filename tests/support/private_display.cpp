#include "private_display.h"

#include "test_files.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
// A sanitizer build on a busy two-core machine may take seconds to bring Xvfb up.
constexpr int readyWithinMillis = 20000;
constexpr int attempts = 3;
constexpr auto pauseBetween = std::chrono::milliseconds(200);
const PrivateDisplay* newest = nullptr;
constexpr const char* drawingThreads = "LP_NUM_THREADS";
}

const PrivateDisplay* PrivateDisplay::current()
{
    return newest;
}

PrivateDisplay::PrivateDisplay(int width, int height)
{
    dir = makeTempDir();
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    for (int attempt = 1; attempt <= attempts && display.empty(); ++attempt) {
        if (attempt > 1)
            std::this_thread::sleep_for(pauseBetween);
        if (start(screen))
            break;
        problem = "Xvfb " + screen + " did not start (" + std::to_string(attempt) + " of "
            + std::to_string(attempts) + " tries); its log:\n" + log();
    }
    if (display.empty())
        return;
    problem.clear();
    before = newest;
    newest = this;
    if (const char* value = std::getenv("DISPLAY"))
        saved = value;
    setenv("DISPLAY", display.c_str(), 1);
    // Software drawing in one thread for everything on this server: llvmpipe otherwise
    // starts a thread a core and hands each frame round them, which costs a third more
    // processor for the same pixels while several games and servers share two cores.
    // A value already set (to try another) is kept.
    if (!std::getenv(drawingThreads)) {
        setenv(drawingThreads, "0", 1);
        setThreads = true;
    }
}

bool PrivateDisplay::start(const std::string& screen)
{
    int ends[2];
    if (dir.empty() || pipe2(ends, O_CLOEXEC) != 0)
        return false;
    const std::string logPath = dir + "/xvfb.log";
    const pid_t test = getpid();
    pid = fork();
    if (pid == 0) {
        // A test killed on its way takes its server with it; TERM lets the server remove
        // its socket.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != test)
            _exit(127);
        const int devnull = open("/dev/null", O_RDONLY);
        const int logFile = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(devnull, 0);
        dup2(logFile, 1);
        dup2(logFile, 2);
        // The write end alone stays open in the server, at a number it is told.
        const int fd = dup(ends[1]);
        const std::string number = std::to_string(fd);
        execlp("Xvfb", "Xvfb", "-displayfd", number.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
            "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    // Xvfb writes its display number once it takes connections; the pipe closes unwritten
    // if it gives up.
    std::string number;
    pollfd ready{ends[0], POLLIN, 0};
    char c;
    while (pid > 0 && poll(&ready, 1, readyWithinMillis) == 1 && read(ends[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ends[0]);
    if (number.empty()) {
        stop();
        return false;
    }
    display = ":" + number;
    socketPath = "/tmp/.X11-unix/X" + number;
    struct stat entry {};
    if (lstat(socketPath.c_str(), &entry) == 0)
        socketInode = entry.st_ino;
    return true;
}

void PrivateDisplay::stop()
{
    stopServer(SIGTERM);
}

void PrivateDisplay::stopServer(int signal)
{
    if (pid > 0) {
        kill(pid, signal);
        waitpid(pid, nullptr, 0);
        // Xvfb removes its socket when it ends on TERM or INT; one killed outright leaves it
        // in /tmp, still its own unless a new server has taken the number since.
        struct stat entry {};
        if (socketInode != 0 && lstat(socketPath.c_str(), &entry) == 0 && entry.st_ino == socketInode)
            unlink(socketPath.c_str());
    }
    pid = -1;
}

PrivateDisplay::~PrivateDisplay()
{
    if (newest == this)
        newest = before;
    if (!display.empty()) {
        if (saved)
            setenv("DISPLAY", saved->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    if (setThreads)
        unsetenv(drawingThreads);
    stop();
    if (!dir.empty())
        removeTree(dir);
}

std::string PrivateDisplay::failure() const
{
    if (!problem.empty())
        return problem;
    if (display.empty())
        return "no folder for the X server's log";
    // Looked at without reaping it: the destructor still stops and waits for it.
    siginfo_t info{};
    if (pid <= 0 || (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid))
        return "Xvfb on " + display + " has stopped; its log:\n" + log();
    return {};
}

std::string PrivateDisplay::log() const
{
    return dir.empty() ? std::string() : readFile(dir + "/xvfb.log");
}

std::string startFailure(const std::string& gameLog, const PrivateDisplay* server)
{
    std::string text = "the game's log:\n" + (gameLog.empty() ? std::string("(empty)\n") : gameLog);
    if (server) {
        const std::string trouble = server->failure();
        text += trouble.empty() ? "\nits X server " + server->name() + " runs; the server's log:\n" + server->log()
                                : "\n" + trouble;
    }
    return text;
}
