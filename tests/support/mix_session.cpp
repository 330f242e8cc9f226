#include "mix_session.h"

#include "game_process.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int rate = 44100;
constexpr int channels = 2;
constexpr int bytesPerFrame = channels * 2;

std::int16_t sampleAt(const std::string& raw, std::size_t i)
{
    std::int16_t s;
    std::memcpy(&s, raw.data() + 2 * i, 2);
    return s;
}

double dbfs(double amplitude)
{
    return amplitude > 0 ? 20.0 * std::log10(amplitude / 32768.0) : -200.0;
}

void pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool waitFor(const std::function<bool()>& done, double seconds)
{
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        if (done())
            return true;
        pause(0.1);
    }
    return done();
}

// The table's heading, "Highscores", is the only text drawn this high on the overlay: pure
// red around eye height 4.5 (the overlay hangs 20 in front of the eye, letters 1 unit
// tall, in the game's projection of 90 degrees over the aspect ratio clamped to 1.2..2).
bool tableShown(const WindowGeometry& window)
{
    if (window.width <= 0 || window.height <= 0)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    double aspect = std::clamp(double(window.width) / window.height, 1.2, 2.0);
    double f = 1.0 / std::tan(90.0 / aspect / 2.0 * M_PI / 180.0);
    auto toX = [&](double x) { return int((f / aspect * x / 20.0 + 1.0) / 2.0 * window.width); };
    auto toY = [&](double y) { return int((1.0 - f * y / 20.0) / 2.0 * window.height); };
    int left = toX(2.1), right = toX(6.0), top = toY(4.9), bottom = toY(4.1);
    int reds = 0;
    XImage* image = XGetImage(display, DefaultRootWindow(display), window.x + left, window.y + top,
        unsigned(right - left), unsigned(bottom - top), AllPlanes, ZPixmap);
    if (image) {
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                unsigned long p = XGetPixel(image, x, y);
                reds += (p & image->red_mask) == image->red_mask && (p & image->green_mask) == 0
                    && (p & image->blue_mask) == 0;
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return reds > 20;
}

GameProcess::Options recordingTo(const std::string& dir, const std::string& binary)
{
    GameProcess::Options options;
    options.workingDir = dir;
    options.program = binary;
    options.env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", dir + "/out.raw"}};
    return options;
}

void keys(GameProcess& game, const std::string& name, int times, double gap)
{
    for (int i = 0; i < times; ++i) {
        game.key(name);
        pause(gap);
    }
}

}

MixFigures measureMix(const std::string& raw)
{
    MixFigures m;
    const std::size_t samples = raw.size() / 2 / channels * channels;
    m.seconds = double(samples / channels) / rate;
    if (samples == 0)
        return m;
    int peak = 0;
    double sum = 0;
    const std::size_t window = std::size_t(rate) * channels;
    double windowSum = 0, loudest = -1;
    for (std::size_t i = 0; i < samples; ++i) {
        const int s = sampleAt(raw, i);
        peak = std::max(peak, std::abs(s));
        m.clipped += s >= 32767 || s <= -32768;
        const double sq = double(s) * s;
        sum += sq;
        windowSum += sq;
        if (i >= window)
            windowSum -= double(sampleAt(raw, i - window)) * sampleAt(raw, i - window);
        // Every whole second, in steps of a tenth.
        if (i + 1 >= window && (i + 1 - window) % (window / 10) == 0 && windowSum > loudest) {
            loudest = windowSum;
            m.loudestAt = double((i + 1 - window) / channels) / rate;
        }
    }
    m.peakDb = dbfs(peak);
    m.rmsDb = dbfs(std::sqrt(sum / double(samples)));
    if (loudest >= 0)
        m.loudestRmsDb = dbfs(std::sqrt(loudest / double(window)));
    else
        m.loudestRmsDb = m.rmsDb;
    return m;
}

std::string slice(const std::string& raw, double from, double to)
{
    auto at = [&](double t) {
        return std::min(raw.size() / bytesPerFrame, std::size_t(std::max(0.0, t) * rate)) * bytesPerFrame;
    };
    const std::size_t begin = at(from), end = std::max(begin, at(to));
    return raw.substr(begin, end - begin);
}

Session recordSession(const std::string& binary)
{
    Session session;
    const std::string dir = makeTempDir();
    {
        GameProcess game(recordingTo(dir, binary));
        if (!game.waitForWindow()) {
            session.output = game.output();
            removeTree(dir);
            return session;
        }
        const auto opened = Clock::now();
        auto now = [&] { return std::chrono::duration<double>(Clock::now() - opened).count(); };

        // The title menu: the music over the unattended run, which crashes into its blocks.
        pause(8.0);
        keys(game, "Down", 2, 0.4);
        keys(game, "Up", 2, 0.4);
        session.runStart = now();
        game.key("Return");
        pause(1.0);
        // A run starts aiming. Ramps thrown at the default aim, well ahead of the ball, each
        // taken away again to aim anew: each lands with a crash, and the ball may jump a block
        // off one. Then the ball is left alone; the blocks grow until one is too big for it
        // to climb, and it waits there until time runs out (a minute or two).
        for (int i = 0; i < 3; ++i) {
            game.key("space");
            pause(2.5);
            game.key("space");
            pause(0.3);
        }
        session.reachedTable = waitFor([&] { return tableShown(game.windowGeometry()); }, 240.0);
        session.tableAt = now();
        if (session.reachedTable) {
            // Spell initials (when the run entered the table), save, move in the menu.
            keys(game, "Up", 3, 0.4);
            keys(game, "Right", 1, 0.4);
            keys(game, "Down", 2, 0.4);
            game.key("Return");
            pause(2.0);
            keys(game, "Down", 1, 0.5);
            keys(game, "Up", 1, 1.5);
        }
        game.key("Escape");
        game.waitForExit(3000);
        session.output = game.output();
    }
    session.raw = readFile(dir + "/out.raw");
    removeTree(dir);
    return session;
}

std::string recordMusicAlone(double seconds, const std::string& binary)
{
    const std::string dir = makeTempDir();
    fs::create_directories(fs::path(dir) / "data" / "sound");
    fs::create_symlink(fs::path(LOFTLINE_SOURCE_DIR) / "data" / "sound" / "d-b-imdi.it",
        fs::path(dir) / "data" / "sound" / "d-b-imdi.it");
    GameProcess::Options options = recordingTo(dir, binary);
    options.withSound = false;
    std::string raw;
    {
        GameProcess game(options);
        if (game.waitForWindow()) {
            pause(seconds);
            game.key("Escape");
        }
        game.waitForExit(3000);
    }
    raw = readFile(dir + "/out.raw");
    removeTree(dir);
    return raw;
}
