#include "mix_session.h"

#include "game_process.h"
#include "held_ball.h"
#include "screen_reader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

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

// The script's pauses are in seconds of the game's clock, which may run fast.
class Script {
public:
    Script(GameProcess& game, int clockRate) : game(game), clockRate(clockRate) {}
    void pause(double seconds) const
    {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds / clockRate));
    }
    void keys(const std::string& name, int times, double gap) const
    {
        for (int i = 0; i < times; ++i) {
            game.key(name);
            pause(gap);
        }
    }

private:
    GameProcess& game;
    const int clockRate;
};

GameProcess::Options recordingTo(const std::string& dir, const std::string& binary, int clockRate)
{
    GameProcess::Options options;
    options.workingDir = dir;
    options.program = binary;
    options.env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", dir + "/out.raw"}};
    if (clockRate > 1)
        useFastClock(options, clockRate);
    return options;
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

double recordedSeconds(const std::string& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0.0 : double(size / bytesPerFrame) / rate;
}

Session recordSession(const std::string& binary, int clockRate)
{
    Session session;
    const std::string dir = makeTempDir();
    // Below zero, so that any run enters the table and initials are spelled.
    fs::create_directories(fs::path(dir) / "data");
    const std::string scores = dir + "/data/scores.dat";
    writeFile(scores, "PAM\n-5\nROB\n-10\nSUE\n-15\nTED\n-20\nUMA\n-25\n");
    const std::string out = dir + "/out.raw";
    {
        GameProcess game(recordingTo(dir, binary, clockRate));
        if (!game.waitForWindow()) {
            session.output = game.startReport();
            removeTree(dir);
            return session;
        }
        const Script script(game, clockRate);
        ScreenReader screen;

        // The title menu: the music over the unattended run, which crashes into its blocks.
        script.pause(8.0);
        script.keys("Down", 2, 0.4);
        script.keys("Up", 2, 0.4);
        // Places in the recording are taken from its length, which the game's load on a
        // busy machine may hold back against any clock.
        session.runStart = recordedSeconds(out);
        const auto played = Clock::now();
        game.key("Return");
        waitFor([&] { return !screen.menuShown(game.windowGeometry()); }, 10s);
        script.pause(1.0);
        // A run starts aiming. Ramps thrown at the default aim, well ahead of the ball, each
        // taken away again to aim anew: each lands with a crash, and the ball may jump a block
        // off one, or reach a bonus. Then a ramp thrown onto the ball holds it until time
        // runs out.
        for (int i = 0; i < 3; ++i) {
            game.key("space");
            script.pause(2.5);
            game.key("space");
            script.pause(0.3);
        }
        const HeldBall held = holdTheBall(game, [&] { return screen.tableShown(game.windowGeometry()); });
        session.reachedTable = held.ended;
        session.awaited = held.awaited;
        session.tableAt = recordedSeconds(out);
        session.runGameTime = std::chrono::duration<double>(Clock::now() - played).count() * clockRate;
        if (session.reachedTable) {
            // Spell initials, X C A, save, move in the game-over menu.
            script.keys("Up", 3, 0.4);
            script.keys("Right", 1, 0.4);
            script.keys("Down", 2, 0.4);
            game.key("Return");
            session.saved = waitFor([&] { return readFile(scores).rfind("XCA\n", 0) == 0; }, savePatience);
            script.pause(2.0);
            script.keys("Down", 1, 0.5);
            script.keys("Up", 1, 1.5);
        }
        game.key("Escape");
        game.waitForExit(10000);
        session.output = game.output();
    }
    session.scores = readFile(scores);
    session.raw = readFile(out);
    removeTree(dir);
    return session;
}

std::string recordMusicAlone(double seconds, const std::string& binary, int clockRate)
{
    const std::string dir = makeTempDir();
    fs::create_directories(fs::path(dir) / "data" / "sound");
    fs::create_symlink(fs::path(LOFTLINE_SOURCE_DIR) / "data" / "sound" / "d-b-imdi.it",
        fs::path(dir) / "data" / "sound" / "d-b-imdi.it");
    GameProcess::Options options = recordingTo(dir, binary, clockRate);
    options.withSound = false;
    std::string raw;
    {
        GameProcess game(options);
        if (game.waitForWindow()) {
            Script(game, clockRate).pause(seconds);
            game.key("Escape");
        }
        game.waitForExit(10000);
    }
    raw = readFile(dir + "/out.raw");
    removeTree(dir);
    return raw;
}
