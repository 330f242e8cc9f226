// The real game with one damaged sound file, mixing to SDL's disk driver: it starts, the
// music is heard unless it is the damaged file, the menu keys still sound, nothing is
// printed and Escape ends it with 0 at once.
#include "game_process.h"
#include "sound_faults.h"

#include <chrono>
#include <filesystem>

namespace {

using namespace std::chrono_literals;

// A second of what the mixer writes: 16-bit stereo at 44.1 kHz.
constexpr std::uintmax_t bytesPerSecond = 44100 * 2 * 2;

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
    const TemporaryFolder folder;  // removed on every way out
    const std::string& dir = folder.path;
    layOutSounds(dir, c);
    const std::string mixed = dir + "/out.raw";
    GameProcess::Options options;
    options.workingDir = dir;
    options.env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", mixed}};
    std::uintmax_t beforeKeys = 0;
    {
        GameProcess game(options);
        ASSERT_TRUE(game.waitForWindow()) << game.startReport();
        ASSERT_TRUE(waitFor([&] { return sizeOf(mixed) >= 7 * bytesPerSecond / 10 || !game.running(); }, 30s))
            << "0.7 s of sound mixed before the keys";
        ASSERT_TRUE(game.running()) << game.output();
        beforeKeys = sizeOf(mixed);
        // The selection moves down and back: menu_select.wav, loaded again if it failed.
        ASSERT_TRUE(game.pressRead("Down")) << "the game read Down";
        ASSERT_TRUE(game.pressRead("Up")) << "the game read Up";
        ASSERT_TRUE(waitFor([&] { return sizeOf(mixed) >= beforeKeys + 4 * bytesPerSecond / 10 || !game.running(); }, 30s))
            << "0.4 s of sound mixed after the keys";
        ASSERT_TRUE(game.running()) << game.output();
        game.press("Escape");
        EXPECT_EQ(game.waitForExit(60000), 0);
        expectLeftInTheTickOf(game, "Escape");
        EXPECT_EQ(game.output(), "");
    }
    const std::string raw = readFile(mixed);
    ASSERT_GT(beforeKeys, bytesPerSecond / 4) << "the mixer was running before the keys";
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
