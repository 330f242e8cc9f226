// The real game with one damaged sound file, mixing to SDL's disk driver: it starts, the
// music is heard unless it is the damaged file, the menu keys still sound, nothing is
// printed and Escape ends it with 0 at once.
#include "game_process.h"
#include "hardening.h"
#include "sound_faults.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

void wait(int millis)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
}

// Root mean square of 16-bit samples, 0..1.
double rms(const std::string& raw)
{
    const std::size_t n = raw.size() / 2;
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        std::int16_t s;
        std::memcpy(&s, raw.data() + 2 * i, 2);
        sum += double(s) * double(s);
    }
    return std::sqrt(sum / double(n)) / 32768.0;
}

std::uintmax_t sizeOf(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

class SoundFaultsInTheGame : public testing::TestWithParam<FaultCase> {};

TEST_P(SoundFaultsInTheGame, StartsPlaysWhatItCanAndQuitsQuietly)
{
    const FaultCase c = GetParam();
    const std::string dir = makeTempDir();
    layOutSounds(dir, c);
    const std::string mixed = dir + "/out.raw";
    GameProcess::Options options;
    options.workingDir = dir;
    options.env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", mixed}};
    std::uintmax_t beforeKeys = 0;
    {
        GameProcess game(options);
        ASSERT_TRUE(game.waitForWindow()) << game.output();
        wait(700);
        ASSERT_TRUE(game.running());
        beforeKeys = sizeOf(mixed);
        // The selection moves down and back: menu_select.wav, loaded again if it failed.
        game.key("Down");
        game.key("Up");
        wait(400);
        ASSERT_TRUE(game.running());
        const auto pressed = std::chrono::steady_clock::now();
        game.key("Escape");
        EXPECT_EQ(game.waitForExit(5000), 0);
        // On a loaded machine the way out takes several times as long under the sanitizers.
        const auto within = underAddressSanitizer() ? std::chrono::seconds(3) : std::chrono::seconds(1);
        EXPECT_LT(std::chrono::steady_clock::now() - pressed, within) << "Escape ends the game at once";
        EXPECT_EQ(game.output(), "");
    }
    const std::string raw = readFile(mixed);
    removeTree(dir);
    ASSERT_GT(beforeKeys, 44100u) << "the mixer was running before the keys";
    ASSERT_GT(raw.size(), beforeKeys);
    const double music = rms(raw.substr(0, beforeKeys));
    const double keys = rms(raw.substr(beforeKeys));
    const bool musicWhole = c.file != musicPath || c.fault == SoundFault::Half;
    if (musicWhole) {
        EXPECT_GT(music, 0.005) << "the music is heard";
    } else {
        EXPECT_EQ(music, 0.0) << "no music, no sound before the keys";
        EXPECT_GT(keys, 0.001) << "the menu sound is heard without the music";
    }
    RecordProperty("music_rms", std::to_string(music));
    RecordProperty("keys_rms", std::to_string(keys));
}

INSTANTIATE_TEST_SUITE_P(EverySoundFile, SoundFaultsInTheGame, testing::ValuesIn(allFaultCases()),
    [](const testing::TestParamInfo<FaultCase>& info) { return caseName(info.param); });

}
