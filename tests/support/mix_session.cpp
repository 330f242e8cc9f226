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
#include <optional>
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

// The script's pauses are in seconds of the recording: the disk driver writes it at the pace
// of the game's clock (fast or not) while the machine lets it, and slower when the machine is
// busy, so a pause always holds that much of what the player hears. Each key is sent once the
// game has read the one before.
class Script {
public:
    Script(GameProcess& game, const std::string& recording) : game(game), recording(recording) {}
    // False if the game stopped recording: gone, or its sound held up for a minute.
    bool pause(double seconds) const
    {
        const double until = recordedSeconds(recording) + seconds;
        return waitFor([&] { return recordedSeconds(recording) >= until || !game.running(); }, 60s)
            && recordedSeconds(recording) >= until;
    }
    void key(const std::string& name) const { game.pressRead(name); }
    void keys(const std::string& name, int times, double gap) const
    {
        for (int i = 0; i < times; ++i) {
            key(name);
            pause(gap);
        }
    }

private:
    GameProcess& game;
    const std::string recording;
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

double musicStart(const std::string& raw)
{
    for (std::size_t i = 0; i < raw.size() / 2; ++i)
        if (std::abs(sampleAt(raw, i)) > audibleSample)
            return double(i / channels) / rate;
    return -1;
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
        const Script script(game, out);
        ScreenReader screen;

        // The title menu: the music over the unattended run, which crashes into its blocks.
        script.pause(8.0);
        script.keys("Down", 2, 0.4);
        script.keys("Up", 2, 0.4);
        // Places in the recording are taken from its length, which the game's load on a
        // busy machine may hold back against any clock.
        const std::optional<std::size_t> play = game.pressRead("Return");
        session.runStart = recordedSeconds(out);
        waitFor([&] { return !screen.menuShown(game.windowGeometry()); }, 10s);
        script.pause(1.0);
        // A run starts aiming. Ramps thrown at the default aim, well ahead of the ball, each
        // taken away again to aim anew: each lands with a crash, and the ball may jump a block
        // off one, or reach a bonus. Then a ramp thrown onto the ball holds it until time
        // runs out. Two throws take half the run's ten seconds of countdown, leaving the
        // other half for the keys that aim the last, which a busy machine delivers late; a
        // run over meanwhile throws no more, so that no aiming key spells on the table.
        for (int i = 0; i < 2 && !screen.tableShown(game.windowGeometry()); ++i) {
            script.key("space");
            script.pause(2.5);
            script.key("space");
            script.pause(0.3);
        }
        const HeldBall held = holdTheBall(game, [&] { return screen.tableShown(game.windowGeometry()); });
        session.reachedTable = held.ended;
        session.awaited = held.awaited;
        session.tableAt = recordedSeconds(out);
        // The game's clock from Play read to the table seen, in the game's own steps.
        if (const GameSteps steps = game.steps(); play && steps.size() > *play)
            session.runGameTime
                = std::chrono::duration<double>(steps[steps.size() - 1].at - steps[*play].at).count() * clockRate;
        if (session.reachedTable) {
            // Spell initials, X C A, save, move in the game-over menu.
            script.keys("Up", 3, 0.4);
            script.keys("Right", 1, 0.4);
            script.keys("Down", 2, 0.4);
            const std::optional<std::size_t> enter = game.pressRead("Return");
            session.saved = enter
                && expectSavedInTheStepsOf(game, *enter, [&] { return readFile(scores).rfind("XCA\n", 0) == 0; });
            script.pause(2.0);
            script.keys("Down", 1, 0.5);
            script.keys("Up", 1, 1.5);
        }
        game.press("Escape");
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
        const std::string out = dir + "/out.raw";
        if (game.waitForWindow()) {
            // The music's own seconds from its first note: the recording before it holds the
            // silence of the game's start, as long as the machine makes it.
            waitFor([&] { return musicStart(readFile(out)) >= 0 || !game.running(); }, 60s);
            const double start = std::max(0.0, musicStart(readFile(out)));
            waitFor([&] { return recordedSeconds(out) >= start + seconds || !game.running(); }, 60s);
            game.press("Escape");
        }
        game.waitForExit(10000);
    }
    raw = readFile(dir + "/out.raw");
    removeTree(dir);
    return raw;
}
