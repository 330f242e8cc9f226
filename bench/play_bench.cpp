// Play as a player meets it: the real game binary in the bench's X server, a run started from
// the title menu and played with real key events, every frame timed where it goes to the
// screen (glXSwapBuffers, through a preloaded library), and the processor time the game and
// the X server spend per frame. Several builds take turns, a short run each per round, so a
// busy moment of the machine hits them alike; in each round all of them play the same road.
// A paused build is a run paused with p after a second of play and then only watched: the
// cores the game and the X server keep busy, and the frames it still shows.
#include "phase_record.h"
#include "proc_stat.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
// A paused run: played this long first (its clocks stand still once paused, so the run
// cannot end while watched), given a moment to settle after p, then watched.
constexpr double beforePauseSeconds = 1.2;
constexpr double pauseSettleSeconds = 1.0;
constexpr double pausedSeconds = 5.0;

// The goals a build's rows are held to on a quiet machine, as ratios to the reference floor
// (the one with the lit quad) from the same rounds.
constexpr double detailOnFpsGoal = 0.97;     // frames a second, at least
constexpr double detailOnCpuGoal = 1.8;      // processor per frame, at most
constexpr double detailOnP99Goal = 3.0;      // ms beyond the floor's p99, at most
constexpr double detailOnLongestGoal = 50.0; // ms, the longest interval, at most
constexpr double detailOffCpuGoal = 1.1;     // processor per frame, at most
constexpr double detailOffP99Goal = 2.0;     // ms beyond the floor's p99, at most
constexpr double pausedCoresGoal = 0.05;     // cores busy while paused, at most

// A frame is late when it comes two ticks or more after the one before.
constexpr double lateMillis = 32.0;
// The sleep of a tick before its redraw, as the game and the floor ask for it; the idle
// passes between ticks sleep 1 ms.
constexpr int tickSleepMillis = 5;

// Where the main thread's time went between two frames shown, in ms (NaN: not seen).
struct Phases {
    double interval = 0.0;
    double draw = NAN;         // from the last swap's end to the end of the frame's flush
    double tick = NAN;         // from the top of each tick to its sleep
    double tickSleep = NAN;    // the ticks' sleeps before their redraws
    double rasteriser = NAN;   // the swap's wait for the rasteriser's threads
    double put = NAN;          // the swap's putting the picture on the screen
    double rest = NAN;         // everything else: the loop waiting for the next tick
    double waited = NAN;       // of all that, the main thread's wait for a processor
};

// What one run of one build came to.
struct Round {
    bool measured = false;
    double framesPerSecond = 0.0;  // play: median of its whole seconds; paused: frames / wall
    double cpuPerFrame = 0.0;      // ms, the program's and the X server's
    double cores = 0.0;            // the program's and the X server's processor s / wall s
    bool still = false;            // paused: the screen the same before and after
};

struct Build {
    std::string binary;
    std::string label;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;  // NAME=VALUE, set for it alone
    bool plain = false;                    // detail switched off with t once the run is on
    bool floor = false;                    // not the game: a floor to measure it against
    bool reference = false;                // the floor the ratios are to
    bool paused = false;                   // paused with p after a second of play, then watched
    std::vector<Round> rounds;
    // All measured rounds together.
    std::vector<double> intervals;  // ms between swaps
    std::vector<double> perSecond;  // frames in each whole second of play
    std::vector<Phases> phases;     // every measured frame's
    double gameSeconds = 0.0;       // processor time while measured
    double rasteriserCpu = 0.0;     // the part of it on llvmpipe's own threads
    double serverSeconds = 0.0;
    long frames = 0;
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

std::vector<PhaseRecord> readPhases(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<PhaseRecord> records;
    PhaseRecord r;
    while (in.read(reinterpret_cast<char*>(&r), sizeof r))
        records.push_back(r);
    return records;
}

// Each frame's phases, for the frames whose swap ended in [from, to) after one that did too.
std::vector<Phases> framePhases(const std::vector<PhaseRecord>& records, std::int64_t from, std::int64_t to)
{
    std::vector<Phases> frames;
    auto ms = [](std::int64_t a, std::int64_t b) { return double(b - a) / 1e6; };
    auto add = [](double& sum, double value) { sum = std::isnan(sum) ? value : sum + value; };
    std::size_t last = records.size();  // the swap that ended the frame before
    for (std::size_t i = 0; i < records.size(); ++i) {
        const PhaseRecord& r = records[i];
        if (r.kind != PhaseSwapEnded)
            continue;
        if (last != records.size() && records[last].time >= from && r.time < to) {
            Phases p;
            const PhaseRecord& start = records[last];
            p.interval = ms(start.time, r.time);
            if (start.waited >= 0 && r.waited >= 0)
                p.waited = ms(start.waited, r.waited);
            std::int64_t tickAt = -1, sleepAt = -1, swapAt = -1, putAt = -1;
            for (std::size_t k = last + 1; k < i; ++k) {
                const PhaseRecord& q = records[k];
                switch (q.kind) {
                case PhaseTick:
                    tickAt = q.time;
                    break;
                case PhaseSleepBegun:
                    if (q.argument == tickSleepMillis) {
                        sleepAt = q.time;
                        if (tickAt >= 0)
                            add(p.tick, ms(tickAt, q.time));
                    }
                    tickAt = -1;
                    break;
                case PhaseSleepEnded:
                    if (sleepAt >= 0)
                        add(p.tickSleep, ms(sleepAt, q.time));
                    sleepAt = -1;
                    break;
                case PhaseFlushEnded:
                    if (std::isnan(p.draw))
                        p.draw = ms(start.time, q.time);
                    break;
                case PhaseSwapBegun:
                    swapAt = q.time;
                    break;
                case PhasePut:
                    putAt = q.time;
                    break;
                default:
                    break;
                }
            }
            if (swapAt >= 0 && putAt >= swapAt) {
                p.rasteriser = ms(swapAt, putAt);
                p.put = ms(putAt, r.time);
            }
            double known = 0.0;
            for (double part : {p.draw, p.tick, p.tickSleep, p.rasteriser, p.put})
                known += std::isnan(part) ? 0.0 : part;
            p.rest = p.interval - known;
            frames.push_back(p);
        }
        last = i;
    }
    return frames;
}

long fileSize(const std::string& path)
{
    std::error_code error;
    auto size = fs::file_size(path, error);
    return error ? 0 : long(size);
}

// One key through xdotool, as a player's key reaches the focused window; false if xdotool
// could not be started or did not send it.
bool key(const char* name)
{
    pid_t pid;
    const char* argv[] = {"xdotool", "key", name, nullptr};
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
        if (item.empty() || item.find_first_not_of("0123456789-") != std::string::npos)
            return false;
        auto dash = item.find('-');
        int lo = std::atoi(item.c_str()), hi = dash == std::string::npos ? lo : std::atoi(item.c_str() + dash + 1);
        if (lo < 0 || hi < lo || hi >= CPU_SETSIZE)
            return false;
        for (int c = lo; c <= hi; ++c)
            CPU_SET(c, &set);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return CPU_COUNT(&set) > 0;
}

// The whole screen as the X server holds it; empty if it could not be read.
std::vector<char> screen(Display* display)
{
    if (!display)
        return {};
    const int s = DefaultScreen(display);
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0,
        unsigned(DisplayWidth(display, s)), unsigned(DisplayHeight(display, s)), AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<char> pixels(image->data, image->data + std::size_t(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return pixels;
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    std::size_t i = std::size_t(std::ceil(q * double(values.size())));
    return values[std::min(values.size() - 1, i == 0 ? 0 : i - 1)];
}

// The middle value, or the mean of the middle two.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// One run of one build: start it, play (or pause), measure, end it.
void playOnce(Build& build, const std::string& repository, const std::string& shim, pid_t server,
    const cpu_set_t* cores, Display* display, int seed)
{
    fs::path dir = fs::temp_directory_path() / ("loftline-play-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    fs::create_directory_symlink(fs::path(repository) / "data" / "sound", dir / "data" / "sound");
    const std::string log = (dir / "swaps").string();
    const std::string phaseLog = (dir / "phases").string();
    Round& round = build.rounds[std::size_t(seed - 1)];

    pid_t pid = fork();
    if (pid == 0) {
        if (cores)
            sched_setaffinity(0, sizeof *cores, cores);
        // By its name, from its folder: the loader splits LD_PRELOAD at blanks, and the
        // checkout's path may hold one.
        const std::filesystem::path shimPath(shim);
        const char* inherited = std::getenv("LD_LIBRARY_PATH");
        const std::string libraryPath = shimPath.parent_path().string()
            + (inherited && *inherited ? std::string(":") + inherited : std::string());
        setenv("LD_LIBRARY_PATH", libraryPath.c_str(), 1);
        setenv("LD_PRELOAD", shimPath.filename().c_str(), 1);
        setenv("LOFTLINE_SWAP_LOG", log.c_str(), 1);
        setenv("LOFTLINE_PHASE_LOG", phaseLog.c_str(), 1);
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
    bool keysSent = true;
    auto press = [&](const char* name) { keysSent = key(name) && keysSent; };
    // Whether the program is still running; a program that ended by itself was not measured
    // running, and its processor time stops counting, so the round is left out.
    int status = 0;
    bool ended = false;
    auto running = [&] {
        ended = ended || waitpid(pid, &status, WNOHANG) == pid;
        return !ended;
    };
    if (fileSize(log) == 0) {
        std::fprintf(stderr, "%s showed no frame in round %d\n", build.label.c_str(), seed);
    } else if (build.paused) {
        sleepSeconds(titleSeconds);
        press("Return");
        sleepSeconds(beforePauseSeconds);
        press("p");
        sleepSeconds(pauseSettleSeconds);
        const std::vector<char> before = screen(display);

        const std::int64_t from = monotonicNanos();
        const double gameBefore = cpuSeconds(pid), serverBefore = cpuSeconds(server);
        const std::int64_t to = from + std::int64_t(pausedSeconds * 1e9);
        while (monotonicNanos() < to)
            sleepSeconds(0.01);
        const double busy = cpuSeconds(pid) - gameBefore + cpuSeconds(server) - serverBefore;
        const double wall = double(monotonicNanos() - from) / 1e9;
        const std::vector<char> after = screen(display);

        long frames = 0;
        for (std::int64_t t : readSwaps(log))
            frames += t >= from && t < to;
        round.cores = busy / wall;
        round.framesPerSecond = double(frames) / pausedSeconds;
        round.still = !before.empty() && before == after;
        round.measured = keysSent && running();
    } else {
        sleepSeconds(titleSeconds);
        press("Return");  // "Play", the title menu's first item
        if (build.plain)
            press("t");
        sleepSeconds(settleSeconds);

        const std::int64_t from = monotonicNanos();
        const double gameBefore = cpuSeconds(pid), serverBefore = cpuSeconds(server);
        const double rasteriserBefore = rasteriserSeconds("/proc/" + std::to_string(pid) + "/task");
        // Throw a ramp, take it back and aim again, over and over, as a player does.
        const char* keys[] = {"space", "space", "Right", "space", "space", "Left"};
        int next = 0;
        while (monotonicNanos() - from < std::int64_t(playSeconds * 1e9)) {
            press(keys[next++ % 6]);
            sleepSeconds(keyEverySeconds);
        }
        const std::int64_t to = from + std::int64_t(playSeconds * 1e9);
        while (monotonicNanos() < to)
            sleepSeconds(0.001);
        const double game = cpuSeconds(pid) - gameBefore;
        const double rasteriser = rasteriserSeconds("/proc/" + std::to_string(pid) + "/task") - rasteriserBefore;
        const double serverCpu = cpuSeconds(server) - serverBefore;

        std::vector<std::int64_t> inside;
        for (std::int64_t t : readSwaps(log))
            if (t >= from && t < to)
                inside.push_back(t);
        std::vector<double> rates;
        for (int s = 0; s < int(playSeconds); ++s)
            rates.push_back(double(std::count_if(inside.begin(), inside.end(),
                [&](std::int64_t t) { return t >= from + s * 1000000000LL && t < from + (s + 1) * 1000000000LL; })));
        round.measured = keysSent && !inside.empty() && running();
        if (round.measured) {
            round.framesPerSecond = median(rates);
            round.cpuPerFrame = (game + serverCpu) * 1000.0 / double(inside.size());
            round.cores = (game + serverCpu) / playSeconds;
            for (std::size_t i = 1; i < inside.size(); ++i)
                build.intervals.push_back(double(inside[i] - inside[i - 1]) / 1e6);
            build.perSecond.insert(build.perSecond.end(), rates.begin(), rates.end());
            const std::vector<Phases> phases = framePhases(readPhases(phaseLog), from, to);
            build.phases.insert(build.phases.end(), phases.begin(), phases.end());
            build.frames += long(inside.size());
            build.gameSeconds += game;
            build.rasteriserCpu += rasteriser;
            build.serverSeconds += serverCpu;
        }
    }
    if (!keysSent)
        std::fprintf(stderr, "%s: xdotool did not send a key in round %d; the round is left out\n",
            build.label.c_str(), seed);
    if (!running()) {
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

int measuredRounds(const Build& b)
{
    return int(std::count_if(b.rounds.begin(), b.rounds.end(), [](const Round& r) { return r.measured; }));
}

// The median over the rounds both measured of one figure of b's as a ratio to the floor's.
double roundRatio(const Build& b, const Build& floor, double Round::*figure)
{
    std::vector<double> ratios;
    for (std::size_t r = 0; r < b.rounds.size(); ++r)
        if (b.rounds[r].measured && floor.rounds[r].measured && floor.rounds[r].*figure > 0.0)
            ratios.push_back(b.rounds[r].*figure / (floor.rounds[r].*figure));
    return ratios.empty() ? NAN : median(ratios);
}

double roundMedian(const Build& b, double Round::*figure)
{
    std::vector<double> values;
    for (const Round& r : b.rounds)
        if (r.measured)
            values.push_back(r.*figure);
    return median(values);
}

// A goal's mark, judged on the figure as printed (decimals places), so that what is read off
// the table and the mark agree.
const char* mark(double value, int decimals, bool atMost, double goal)
{
    if (std::isnan(value))
        return "";
    const double scale = std::pow(10.0, decimals);
    const double shown = std::round(value * scale) / scale;
    return (atMost ? shown <= goal + 1e-9 : shown >= goal - 1e-9) ? " PASS" : " MISS";
}

std::string format(const char* pattern, double value)
{
    if (std::isnan(value))
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The phases of the frames that came late, beside those of a frame in the middle.
void printLateFrames(const std::vector<Build>& builds)
{
    std::printf("\n| frames over %.0f ms after the one before (late), and the slowest hundredth, "
                "where the main thread's time went: mean (longest) ms | frames | interval | "
                "draw calls | tick | tick's sleep | rest of the loop | rasteriser's finish | "
                "put on the screen | of it all, waiting for a processor |\n",
        lateMillis);
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    auto cell = [](const std::vector<Phases>& frames, double Phases::*part, bool withLongest) {
        std::vector<double> values;
        for (const Phases& p : frames)
            if (!std::isnan(p.*part))
                values.push_back(p.*part);
        if (values.empty())
            return std::string("-");
        double sum = 0.0;
        for (double v : values)
            sum += v;
        char text[64];
        if (withLongest)
            std::snprintf(text, sizeof text, "%.1f (%.1f)", sum / double(values.size()),
                *std::max_element(values.begin(), values.end()));
        else
            std::snprintf(text, sizeof text, "%.1f", median(values));
        return std::string(text);
    };
    double Phases::*parts[] = {&Phases::interval, &Phases::draw, &Phases::tick, &Phases::tickSleep,
        &Phases::rest, &Phases::rasteriser, &Phases::put, &Phases::waited};
    for (const Build& b : builds) {
        if (b.paused || b.phases.empty())
            continue;
        std::vector<Phases> late;
        for (const Phases& p : b.phases)
            if (p.interval > lateMillis)
                late.push_back(p);
        // The slowest hundredth, where the p99 comes from, late or not.
        std::vector<Phases> slowest = b.phases;
        std::sort(slowest.begin(), slowest.end(),
            [](const Phases& x, const Phases& y) { return x.interval > y.interval; });
        slowest.resize((slowest.size() + 99) / 100);
        std::printf("| %s, every frame (median) | %zu | ", b.label.c_str(), b.phases.size());
        for (auto part : parts)
            std::printf("%s | ", cell(b.phases, part, false).c_str());
        std::printf("\n| %s, the slowest 1 in 100 | %zu | ", b.label.c_str(), slowest.size());
        for (auto part : parts)
            std::printf("%s | ", cell(slowest, part, true).c_str());
        std::printf("\n| %s, late | %zu of %zu | ", b.label.c_str(), late.size(), b.phases.size());
        for (auto part : parts)
            std::printf("%s | ", late.empty() ? "" : cell(late, part, true).c_str());
        std::printf("\n");
    }
    std::printf("Draw calls: from the end of one swap to the end of the frame's flush (on a software "
                "renderer a frame is swapped at the start of the next one's redraw, so this is the "
                "frame's own drawing); tick: from the top of each tick to its %d ms sleep (the floor "
                "has no tick to see); rest of the loop: the idle passes and waits until the next tick; "
                "rasteriser's finish: the swap waiting for the rasteriser's threads to finish the "
                "picture; put on the screen: the rest of the swap. Waiting for a processor: the main "
                "thread's, over the whole interval.\n",
        tickSleepMillis);
}
}

int main(int argc, char** argv)
{
    std::string cores, repository, shim;
    pid_t server = 0;
    int rounds = 5;
    int busy = 0;  // spinning neighbours on the same cores, started by the caller
    std::vector<Build> builds;
    Build next;  // what the options so far say about the next build
    bool badOption = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 < argc)
                return argv[++i];
            badOption = true;
            return "";
        };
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
        else if (a == "--busy")
            busy = std::max(0, std::atoi(value().c_str()));
        else if (a == "--plain")
            next.plain = true;
        else if (a == "--floor")
            next.floor = true;
        else if (a == "--reference")
            next.floor = next.reference = true;
        else if (a == "--paused")
            next.paused = true;
        else if (a == "--env")
            next.environment.push_back(value());
        else if (a == "--argument")
            next.arguments.push_back(value());
        else if (a.rfind("--", 0) == 0)
            badOption = true;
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
    const long references = std::count_if(builds.begin(), builds.end(), [](const Build& b) { return b.reference; });
    if (badOption || builds.empty() || repository.empty() || shim.empty() || server <= 0 || references > 1
        || (!cores.empty() && !parseCores(cores, set))) {
        std::fprintf(stderr,
            "usage: %s --repository DIR --shim LIBRARY --server XSERVER_PID [--cores LIST] "
            "[--rounds N] [--busy N] [[--plain] [--paused] [--floor] [--reference] [--env NAME=VALUE]... "
            "[--argument A]... BINARY[=LABEL]]...\n"
            "  --reference: the floor (one at most) the other rows are given as ratios to\n"
            "  --busy N: the caller keeps N spinning programs on the same cores; the goals, which are\n"
            "            for a quiet machine, are not marked\n",
            argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display && std::any_of(builds.begin(), builds.end(), [](const Build& b) { return b.paused; })) {
        std::fprintf(stderr, "%s: no X display to tell whether a paused picture stands still\n", argv[0]);
        return 2;
    }
    for (Build& b : builds)
        b.rounds.resize(std::size_t(rounds));
    // Every other round in the opposite order, so that no build always follows the same one.
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < builds.size(); ++k)
            playOnce(builds[round % 2 == 0 ? k : builds.size() - 1 - k], repository, shim, server,
                cores.empty() ? nullptr : &set, display, round + 1);
    if (display)
        XCloseDisplay(display);

    const Build* reference = nullptr;
    for (const Build& b : builds)
        if (b.reference && measuredRounds(b) > 0)
            reference = &b;
    const std::string where = cores.empty() ? std::string("all cores") : "cores " + cores;
    const double referenceP99 = reference ? quantile(reference->intervals, 0.99) : NAN;

    // The reference floor's own cost, which the ratios are to, so that two machines' tables
    // can be set side by side.
    if (reference)
        std::printf("Floor the ratios are to, %s: %.1f ms of processor a frame (program + X server), "
                    "%.1f frames/s median, frame interval p99 %.1f ms, %.3f cores busy\n\n",
            reference->label.c_str(),
            (reference->gameSeconds + reference->serverSeconds) * 1000.0 / double(reference->frames),
            quantile(reference->perSecond, 0.5),
            referenceP99, roundMedian(*reference, &Round::cores));
    else
        std::printf("No reference floor measured: no ratios.\n\n");

    const std::string beside = busy > 0
        ? ", beside " + std::to_string(busy) + " spinning program" + (busy == 1 ? "" : "s") + " on them"
        : std::string();
    std::printf("| %d round%s taking turns, %s%s; play %.0f s, paused %.0f s a run | frames/s | "
                "÷ floor | processor per frame | ÷ floor | interval p50 / p99 | p99 − floor's | "
                "longest | cores busy |\n",
        rounds, rounds == 1 ? "" : "s", where.c_str(), beside.c_str(), playSeconds, pausedSeconds);
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    // On a busy machine the goals do not hold; the rows are there to set beside a quiet run's.
    const bool judged = busy == 0;
    for (const Build& b : builds) {
        const int measuredCount = measuredRounds(b);
        std::string label = b.label;
        if (measuredCount < rounds)
            label += " [" + std::to_string(measuredCount) + " of " + std::to_string(rounds) + " rounds]";
        if (measuredCount == 0) {
            std::printf("| %s | not measured (see the lines before the table) | | | | | | | |\n",
                label.c_str());
            continue;
        }
        const double cores = roundMedian(b, &Round::cores);
        if (b.paused) {
            const int still = int(std::count_if(b.rounds.begin(), b.rounds.end(),
                [](const Round& r) { return r.measured && r.still; }));
            std::printf("| %s, picture still in %d of %d | %s | | | | | | | %s%s |\n", label.c_str(),
                still, measuredCount, format("%.1f", roundMedian(b, &Round::framesPerSecond)).c_str(),
                format("%.3f", cores).c_str(), judged ? mark(cores, 3, true, pausedCoresGoal) : "");
            continue;
        }
        const bool game = !b.floor;
        const double fpsRatio = reference ? roundRatio(b, *reference, &Round::framesPerSecond) : NAN;
        const double cpuRatio = reference ? roundRatio(b, *reference, &Round::cpuPerFrame) : NAN;
        const double p99 = quantile(b.intervals, 0.99);
        const double p99Beyond = p99 - referenceP99;
        const double longest = quantile(b.intervals, 1.0);
        std::string fpsMark, cpuMark, p99Mark, longestMark;
        if (game && !b.plain && judged) {
            fpsMark = mark(fpsRatio, 2, false, detailOnFpsGoal);
            cpuMark = mark(cpuRatio, 2, true, detailOnCpuGoal);
            p99Mark = mark(p99Beyond, 1, true, detailOnP99Goal);
            longestMark = mark(longest, 0, true, detailOnLongestGoal);
        } else if (game && judged) {
            cpuMark = mark(cpuRatio, 2, true, detailOffCpuGoal);
            p99Mark = mark(p99Beyond, 1, true, detailOffP99Goal);
        }
        std::printf(
            "| %s | %.1f | %s x%s | %.1f ms | %s x%s | %.1f / %.1f ms | %s ms%s | %.0f ms%s | %.3f |\n",
            label.c_str(), quantile(b.perSecond, 0.5),
            format("%.2f", fpsRatio).c_str(), fpsMark.c_str(),
            (b.gameSeconds + b.serverSeconds) * 1000.0 / double(b.frames), format("%.2f", cpuRatio).c_str(),
            cpuMark.c_str(), quantile(b.intervals, 0.5), p99, format("%+.1f", p99Beyond).c_str(),
            p99Mark.c_str(), longest, longestMark.c_str(), cores);
    }
    if (judged)
        std::printf("\nGoals, PASS or MISS beside the figure as printed: detail on, frames/s ÷ floor %.2f or "
                    "more, processor ÷ floor %.2f or less, p99 − floor's %+.1f ms or less and no interval "
                    "over %.0f ms; detail off, processor ÷ floor %.2f or less and p99 − floor's %+.1f ms or "
                    "less; paused, cores busy %.3f or less.\n",
            detailOnFpsGoal, detailOnCpuGoal, detailOnP99Goal, detailOnLongestGoal, detailOffCpuGoal,
            detailOffP99Goal, pausedCoresGoal);
    else
        std::printf("\nBeside busy neighbours the goals, which are for a quiet machine, are not marked: set "
                    "these rows beside a quiet run's (a p99's rise over its quiet figure, the game's "
                    "against the floor's).\n");
    std::printf("÷ floor is the median of the per-round ratios to the floor's run in the same round; "
                "frames/s the median whole second; processor per frame all rounds' processor time "
                "(program + X server) over their frames; p50 and p99 of all rounds' intervals; cores "
                "busy the median round's processor seconds (program + X server) over its wall "
                "seconds.\n");
    std::printf("\n| all rounds pooled | frames/s median (min-max) | frame interval median / "
                "p95 / p99 / max | processor per frame: program + X server = all | of the program's, "
                "on its rasteriser threads |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const Build& b : builds) {
        if (b.paused || b.frames == 0)
            continue;
        const std::vector<double>& rates = b.perSecond;
        double game = b.gameSeconds * 1000.0 / double(b.frames);
        double server = b.serverSeconds * 1000.0 / double(b.frames);
        double rasteriser = b.rasteriserCpu * 1000.0 / double(b.frames);
        std::printf("| %s | %5.1f (%2.0f-%2.0f) | %5.1f / %5.1f / %5.1f / %5.1f ms "
                    "| %5.1f + %4.1f = %5.1f ms | %5.1f ms |\n",
            b.label.c_str(), quantile(rates, 0.5), quantile(rates, 0.0), quantile(rates, 1.0),
            quantile(b.intervals, 0.5), quantile(b.intervals, 0.95), quantile(b.intervals, 0.99),
            quantile(b.intervals, 1.0), game, server, game + server, rasteriser);
    }
    printLateFrames(builds);
    // A program measured in no round at all is a failed run, whatever the others came to.
    return std::all_of(builds.begin(), builds.end(), [](const Build& b) { return measuredRounds(b) > 0; }) ? 0 : 1;
}
