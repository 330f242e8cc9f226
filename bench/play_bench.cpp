// Play as a player meets it: the real game binary in the bench's X server, a run started from
// the title menu and played with real key events, every frame timed where it goes to the
// screen (glXSwapBuffers, through a preloaded library), and the processor time the game and
// the X server spend per frame. Several builds take turns, a short run each per round, so a
// busy moment of the machine hits them alike; in each round all of them play the same road.
#include "proc_stat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A run's countdown starts at 10 s and a boost makes it run 1.5 times as fast, so a run lasts
// at least 6.6 s whatever the throws do; the measured part stays inside that.
constexpr double settleSeconds = 0.4;
constexpr double playSeconds = 6.0;
constexpr double keyEverySeconds = 0.5;
constexpr double titleSeconds = 1.0;
constexpr double firstFrameTimeout = 10.0;

struct Build {
    std::string binary;
    std::string label;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;  // NAME=VALUE, set for it alone
    bool plain = false;                    // detail switched off with t once the run is on
    bool floor = false;                    // not the game: a floor to measure it against
    std::vector<double> intervals;  // ms between swaps
    std::vector<int> perSecond;     // frames in each whole second of play
    double gameSeconds = 0.0;       // processor time while measured
    double rasteriserCpu = 0.0;     // the part of it on llvmpipe's own threads
    double serverSeconds = 0.0;
    long frames = 0;
    bool failed = false;
    int endedEarly = 0;  // runs in which the program was gone before it was ended
};

std::int64_t monotonicNanos()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double cpuSeconds(pid_t pid)
{
    return std::max(0.0, readProcStat("/proc/" + std::to_string(pid) + "/stat").seconds);
}

std::vector<std::int64_t> readSwaps(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::int64_t> swaps;
    std::int64_t t;
    while (in.read(reinterpret_cast<char*>(&t), sizeof t))
        swaps.push_back(t);
    return swaps;
}

long fileSize(const std::string& path)
{
    std::error_code error;
    auto size = fs::file_size(path, error);
    return error ? 0 : long(size);
}

// One key through xdotool, as a player's key reaches the focused window.
void key(const char* name)
{
    pid_t pid;
    const char* argv[] = {"xdotool", "key", name, nullptr};
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
        waitpid(pid, nullptr, 0);
}

void sleepSeconds(double s)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

bool parseCores(const std::string& list, cpu_set_t& set)
{
    CPU_ZERO(&set);
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(',', start);
        std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        auto dash = item.find('-');
        int lo = std::atoi(item.c_str()), hi = dash == std::string::npos ? lo : std::atoi(item.c_str() + dash + 1);
        if (item.empty() || lo < 0 || hi < lo || hi >= CPU_SETSIZE)
            return false;
        for (int c = lo; c <= hi; ++c)
            CPU_SET(c, &set);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return CPU_COUNT(&set) > 0;
}

// One run of one build: start it, play, measure, end it.
void playOnce(Build& build, const std::string& repository, const std::string& shim, pid_t server,
    const cpu_set_t* cores, int seed)
{
    fs::path dir = fs::temp_directory_path() / ("loftline-play-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    fs::create_directory_symlink(fs::path(repository) / "data" / "sound", dir / "data" / "sound");
    const std::string log = (dir / "swaps").string();

    pid_t pid = fork();
    if (pid == 0) {
        if (cores)
            sched_setaffinity(0, sizeof *cores, cores);
        setenv("LD_PRELOAD", shim.c_str(), 1);
        setenv("LOFTLINE_SWAP_LOG", log.c_str(), 1);
        setenv("LOFTLINE_BENCH_SEED", std::to_string(seed).c_str(), 1);
        for (const std::string& variable : build.environment)
            putenv(const_cast<char*>(variable.c_str()));
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv{const_cast<char*>(build.binary.c_str())};
        for (const std::string& a : build.arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(build.binary.c_str(), argv.data());
        _exit(127);
    }
    auto started = Clock::now();
    while (fileSize(log) < long(sizeof(std::int64_t))
        && std::chrono::duration<double>(Clock::now() - started).count() < firstFrameTimeout)
        sleepSeconds(0.01);
    if (fileSize(log) == 0) {
        build.failed = true;
    } else {
        sleepSeconds(titleSeconds);
        key("Return");  // "Play", the title menu's first item
        if (build.plain)
            key("t");
        sleepSeconds(settleSeconds);

        const std::int64_t from = monotonicNanos();
        const double gameBefore = cpuSeconds(pid), serverBefore = cpuSeconds(server);
        const double rasteriserBefore = rasteriserSeconds("/proc/" + std::to_string(pid) + "/task");
        // Throw a ramp, take it back and aim again, over and over, as a player does.
        const char* keys[] = {"space", "space", "Right", "space", "space", "Left"};
        int next = 0;
        while (monotonicNanos() - from < std::int64_t(playSeconds * 1e9)) {
            key(keys[next++ % 6]);
            sleepSeconds(keyEverySeconds);
        }
        const std::int64_t to = from + std::int64_t(playSeconds * 1e9);
        while (monotonicNanos() < to)
            sleepSeconds(0.001);
        build.gameSeconds += cpuSeconds(pid) - gameBefore;
        build.rasteriserCpu += rasteriserSeconds("/proc/" + std::to_string(pid) + "/task") - rasteriserBefore;
        build.serverSeconds += cpuSeconds(server) - serverBefore;

        std::vector<std::int64_t> swaps = readSwaps(log);
        std::vector<std::int64_t> inside;
        for (std::int64_t t : swaps)
            if (t >= from && t < to)
                inside.push_back(t);
        for (std::size_t i = 1; i < inside.size(); ++i)
            build.intervals.push_back(double(inside[i] - inside[i - 1]) / 1e6);
        build.frames += long(inside.size());
        for (int s = 0; s < int(playSeconds); ++s)
            build.perSecond.push_back(int(std::count_if(inside.begin(), inside.end(),
                [&](std::int64_t t) { return t >= from + s * 1000000000LL && t < from + (s + 1) * 1000000000LL; })));
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
        ++build.endedEarly;
        std::fprintf(stderr, "%s ended by itself (%s %d) in round %d\n", build.label.c_str(),
            WIFSIGNALED(status) ? "signal" : "status",
            WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status), seed);
    } else {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    fs::remove_all(dir);
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    std::size_t i = std::size_t(std::ceil(q * double(values.size())));
    return values[std::min(values.size() - 1, i == 0 ? 0 : i - 1)];
}

// What one build came to over all its rounds.
struct Figures {
    double framesPerSecond = 0.0;  // median of the whole seconds
    double p99 = 0.0;              // ms between frames
    double cpuPerFrame = 0.0;      // ms, the program's and the X server's
};

Figures figures(const Build& b)
{
    std::vector<double> rates(b.perSecond.begin(), b.perSecond.end());
    Figures f;
    f.framesPerSecond = quantile(rates, 0.5);
    f.p99 = quantile(b.intervals, 0.99);
    f.cpuPerFrame = (b.gameSeconds + b.serverSeconds) * 1000.0 / double(b.frames);
    return f;
}

bool measured(const Build& b)
{
    return !b.failed && b.frames > 0;
}

}

int main(int argc, char** argv)
{
    std::string cores, repository, shim;
    pid_t server = 0;
    int rounds = 5;
    std::vector<Build> builds;
    Build next;  // what the options so far say about the next build
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--cores")
            cores = value();
        else if (a == "--repository")
            repository = value();
        else if (a == "--shim")
            shim = value();
        else if (a == "--server")
            server = pid_t(std::atoi(value().c_str()));
        else if (a == "--rounds")
            rounds = std::max(1, std::atoi(value().c_str()));
        else if (a == "--plain")
            next.plain = true;
        else if (a == "--floor")
            next.floor = true;
        else if (a == "--env")
            next.environment.push_back(value());
        else if (a == "--argument")
            next.arguments.push_back(value());
        else {
            // BINARY or BINARY=LABEL
            auto eq = a.find('=');
            next.binary = a.substr(0, eq);
            next.label = eq == std::string::npos ? std::string() : a.substr(eq + 1);
            builds.push_back(next);
            next = Build{};
        }
    }
    cpu_set_t set;
    if (builds.empty() || repository.empty() || shim.empty() || server <= 0
        || (!cores.empty() && !parseCores(cores, set))) {
        std::fprintf(stderr,
            "usage: %s --repository DIR --shim LIBRARY --server XSERVER_PID [--cores LIST] "
            "[--rounds N] [[--plain] [--floor] [--env NAME=VALUE]... [--argument A]... "
            "BINARY[=LABEL]]...\n",
            argv[0]);
        return 2;
    }
    // Every other round in the opposite order, so that no build always follows the same one.
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < builds.size(); ++k)
            playOnce(builds[round % 2 == 0 ? k : builds.size() - 1 - k], repository, shim, server,
                cores.empty() ? nullptr : &set, round + 1);

    std::string where = cores.empty() ? std::string("all cores") : "cores " + cores;
    std::printf("| play, %d x %.0f s each, taking turns, %s | frames/s median (min-max) | frame "
                "interval median / p95 / p99 / max | processor per frame: program + X server = "
                "all | of the program's, on its rasteriser threads |\n",
        rounds, playSeconds, where.c_str());
    std::printf("|---|---|---|---|---|\n");
    for (const Build& b : builds) {
        if (!measured(b)) {
            std::printf("| %s | no frames |\n", b.label.c_str());
            continue;
        }
        std::vector<double> rates(b.perSecond.begin(), b.perSecond.end());
        double game = b.gameSeconds * 1000.0 / double(b.frames);
        double server = b.serverSeconds * 1000.0 / double(b.frames);
        double rasteriser = b.rasteriserCpu * 1000.0 / double(b.frames);
        std::printf("| %s | %5.1f (%2.0f-%2.0f) | %5.1f / %5.1f / %5.1f / %5.1f ms "
                    "| %5.1f + %4.1f = %5.1f ms | %5.1f ms |\n",
            b.label.c_str(), quantile(rates, 0.5), quantile(rates, 0.0), quantile(rates, 1.0),
            quantile(b.intervals, 0.5), quantile(b.intervals, 0.95), quantile(b.intervals, 0.99),
            quantile(b.intervals, 1.0), game, server, game + server, rasteriser);
    }

    // Each program beside each floor, from the same rounds.
    std::vector<const Build*> floors;
    for (const Build& b : builds)
        if (b.floor && measured(b))
            floors.push_back(&b);
    if (floors.empty())
        return 0;
    std::printf("\n| against the floor | processor per frame | frames/s median | p99 interval |\n");
    std::printf("|---|---|---|---|\n");
    for (const Build* f : floors) {
        const Figures base = figures(*f);
        for (const Build& b : builds) {
            if (b.floor || !measured(b))
                continue;
            const Figures g = figures(b);
            std::printf("| %s / %s | %5.2f x | %5.2f x | %5.2f x (%.1f / %.1f ms) |\n",
                b.label.c_str(), f->label.c_str(), g.cpuPerFrame / base.cpuPerFrame,
                g.framesPerSecond / base.framesPerSecond, g.p99 / base.p99, g.p99, base.p99);
        }
    }
    return 0;
}
