// The game as a process: time from exec to the first frame on screen, its processor share
// while the title menu runs, and its peak memory.
#include "proc_stat.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int titleSeconds = 10;

// The title frame's sky, at full brightness: (0.3, 0.5, 0.8).
bool isSky(unsigned long pixel)
{
    int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
    return std::abs(r - 77) <= 2 && std::abs(g - 128) <= 2 && std::abs(b - 204) <= 2;
}

double cpuSeconds(pid_t pid)
{
    return std::max(0.0, readProcStat("/proc/" + std::to_string(pid) + "/stat").seconds);
}

long peakKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s GAME_BINARY REPOSITORY [LABEL]\n", argv[0]);
        return 2;
    }
    // Told apart in the table when another build of the game is measured beside this one.
    std::string label = argc > 3 ? std::string(" (") + argv[3] + ")" : std::string();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    Window root = DefaultRootWindow(display);
    int width = DisplayWidth(display, DefaultScreen(display));

    // A working directory of its own, with the shipped sounds and no score file.
    fs::path dir = fs::temp_directory_path() / ("loftline-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "data");
    fs::create_directory_symlink(fs::path(argv[2]) / "data" / "sound", dir / "data" / "sound");

    auto started = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    double firstFrame = -1.0;
    while (std::chrono::duration<double>(Clock::now() - started).count() < 10.0) {
        // A point of sky near the top right, where the title frame shows nothing else.
        XImage* image = XGetImage(display, root, width - 20, 20, 1, 1, AllPlanes, ZPixmap);
        bool sky = image && isSky(XGetPixel(image, 0, 0));
        if (image)
            XDestroyImage(image);
        if (sky) {
            firstFrame = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::this_thread::sleep_for(std::chrono::seconds(1));
    double cpuBefore = cpuSeconds(pid);
    auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(titleSeconds));
    double cpu = cpuSeconds(pid) - cpuBefore;
    double wall = std::chrono::duration<double>(Clock::now() - from).count();
    long peak = peakKilobytes(pid);

    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    fs::remove_all(dir);
    XCloseDisplay(display);

    std::printf("| start-up, exec to first frame%s | %8.0f ms |\n", label.c_str(), firstFrame);
    std::printf("| title menu for %d s%s | %7.1f %% of one core | peak memory %6.1f MB |\n",
        titleSeconds, label.c_str(), 100.0 * cpu / wall, peak / 1024.0);
    return 0;
}
