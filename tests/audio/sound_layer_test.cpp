// The real SDL2_mixer layer on SDL's dummy driver: the shipped sounds, voices, start-up.
#include "audio/sound.h"
#include "audio/sound_layer.h"

#include "test_files.h"

#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The same count the bank asks for, so effect channels run from 0 to 31.
constexpr int bankChannels = 32;

std::string shipped(const char* path) { return std::string(LOFTLINE_TEST_ROOT) + "/" + path; }

// A mono 16-bit WAV of silence, long enough to outlast any test.
std::string silentWav(int seconds) {
    constexpr std::uint32_t rate = 22050;
    // Two bytes for each mono frame: one second is 44100 bytes, twenty are 882000.
    const std::uint32_t dataBytes = rate * 2 * static_cast<std::uint32_t>(seconds);
    std::string wav;
    // Writes the lowest byte first, as WAV requires on any host: 22050 is 0x5622 and goes out as
    // 22 56 00 00.
    auto put = [&wav](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<char>(value >> (8 * i)));
    };
    wav += "RIFF";
    // The RIFF size leaves out its own eight bytes, so 36 of the 44 header bytes count. One second
    // of sound gives 44136.
    put(36 + dataBytes, 4);
    wav += "WAVEfmt ";
    put(16, 4);        // format chunk size
    put(1, 2);         // PCM
    put(1, 2);         // mono
    put(rate, 4);
    put(rate * 2, 4);  // bytes per second
    put(2, 2);         // bytes per frame
    put(16, 2);        // bits per sample
    wav += "data";
    put(dataBytes, 4);
    wav.append(dataBytes, '\0');
    return wav;
}

// The final 1 overrides a driver already set in the environment. It has to run before the layer
// opens its output, when SDL reads the variable.
void useDummyDriver() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

class MixerLayer : public testing::Test {
protected:
    // Runs before each test on the one layer that soundLayer() returns, so both calls must also
    // succeed when an earlier test in the process has started it.
    void SetUp() override {
        useDummyDriver();
        ASSERT_TRUE(layer.createSystem());
        ASSERT_TRUE(layer.init(bankChannels));
    }
    SoundLayer& layer = soundLayer();
};

TEST_F(MixerLayer, EveryShippedSampleDecodes) {
    for (const char* path : {airSound, bonusSound, crashSound, gameOverSound, menuGoSound,
                             menuSelectSound}) {
        SCOPED_TRACE(path);
        std::string bytes = readFile(shipped(path));
        ASSERT_FALSE(bytes.empty()) << "missing or empty: " << shipped(path);
        LayerSound* sample = nullptr;
        ASSERT_TRUE(layer.createSample(bytes.data(), bytes.size(), &sample)) << Mix_GetError();
        // The layer keeps its own copy; ours can go.
        bytes.assign(bytes.size(), '\0');
        // The bytes were overwritten with zeros first, so a layer still pointing into this buffer
        // would not find the old sound there even by luck.
        bytes.clear();
        bytes.shrink_to_fit();
        EXPECT_TRUE(layer.setOneShot(sample));
        LayerChannel channel = -1;
        ASSERT_TRUE(layer.play(sample, &channel));
        EXPECT_TRUE(Mix_Playing(channel));
    }
}

TEST_F(MixerLayer, ShippedMusicIsAModuleOfAtLeastNinetySeconds) {
    const std::string path = shipped(musicPath);
    ASSERT_TRUE(fs::is_regular_file(path)) << "missing: " << path;
    // SDL_mixer is asked directly for the type and length, and this handle is freed before the
    // layer opens the file itself.
    Mix_Music* module = Mix_LoadMUS(path.c_str());
    ASSERT_NE(module, nullptr) << Mix_GetError();
    EXPECT_EQ(Mix_GetMusicType(module), MUS_MOD);
    // Mix_MusicDuration answers -1 when it cannot tell, which fails here as well.
    EXPECT_GE(Mix_MusicDuration(module), 90.0);
    Mix_FreeMusic(module);

    LayerSound* stream = nullptr;
    ASSERT_TRUE(layer.createStream(path.c_str(), &stream));
    LayerChannel channel = -1;
    ASSERT_TRUE(layer.play(stream, &channel));
    EXPECT_TRUE(Mix_PlayingMusic());
    // The music's channel must lie outside 0 to 31 and must not be -1, the value meaning no
    // channel: -2 or 32 would do.
    EXPECT_TRUE(channel < -1 || channel >= bankChannels) << "music on effect channel " << channel;
    EXPECT_TRUE(layer.setPriority(channel, 0));
}

TEST_F(MixerLayer, StreamIsOnlyForModules) {
    const TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const fs::path wav = folder.path + "/not-a-module.wav";
    std::ofstream(wav, std::ios::binary) << silentWav(1);
    LayerSound* stream = nullptr;
    EXPECT_FALSE(layer.createStream(wav.c_str(), &stream));
    EXPECT_FALSE(layer.createStream((wav.string() + ".missing").c_str(), &stream));
}

TEST_F(MixerLayer, BusyChannelsGiveWayToNewVoicesButNeverTheMusic) {
    const std::string modulePath = shipped(musicPath);
    LayerSound* music = nullptr;
    ASSERT_TRUE(layer.createStream(modulePath.c_str(), &music)) << "missing: " << modulePath;
    LayerChannel musicChannel = -1;
    ASSERT_TRUE(layer.play(music, &musicChannel));
    ASSERT_TRUE(layer.setPriority(musicChannel, 0));

    // Twenty seconds outlast the test, so no channel falls idle by itself and every play after the
    // first 32 has to replace a voice.
    const std::string bytes = silentWav(20);
    LayerSound* sample = nullptr;
    ASSERT_TRUE(layer.createSample(bytes.data(), bytes.size(), &sample));
    // Answers the channel used, or -1 when the layer refuses the voice.
    auto play = [&]() {
        LayerChannel channel = -1;
        return layer.play(sample, &channel) ? channel : -1;
    };

    std::vector<LayerChannel> first;
    for (int i = 0; i < bankChannels; ++i) first.push_back(play());
    // 32 different channels with lowest 0 and highest 31 mean that each was used exactly once.
    EXPECT_EQ(std::set<LayerChannel>(first.begin(), first.end()).size(), 32u);
    EXPECT_EQ(*std::min_element(first.begin(), first.end()), 0);
    EXPECT_EQ(*std::max_element(first.begin(), first.end()), bankChannels - 1);

    // Oldest first...
    EXPECT_EQ(play(), first[0]);
    // The voice just put on first[0] is now the newest, so the next oldest gives way.
    EXPECT_EQ(play(), first[1]);
    // ...except one that matters more than a new voice...
    ASSERT_TRUE(layer.setPriority(first[2], 0));
    // first[2] is the oldest by now, but its priority 0 protects it and the choice moves on to the
    // next.
    EXPECT_EQ(play(), first[3]);
    // ...and before it any that matters less.
    ASSERT_TRUE(layer.setPriority(first[10], 256));
    // 256 matters least, so this voice goes although first[4] is older.
    EXPECT_EQ(play(), first[10]);
    // Given -1, Mix_Playing counts all channels: still 32, because new voices replaced old ones.
    EXPECT_EQ(Mix_Playing(-1), bankChannels);
    EXPECT_TRUE(Mix_PlayingMusic());

    // When every voice matters more, the new one is the one that stays silent.
    for (LayerChannel channel : first) ASSERT_TRUE(layer.setPriority(channel, 0));
    // A new voice does not start at priority 0, so it outranks none of these and play fails.
    EXPECT_EQ(play(), -1);
    EXPECT_EQ(Mix_Playing(-1), bankChannels);
    EXPECT_TRUE(Mix_PlayingMusic());
}

// Both ranges are tried just past their ends: channels 0 to 31, priorities 0 to 256 with 256
// included.
TEST_F(MixerLayer, PriorityIsKeptOnlyForRealChannelsInRange) {
    EXPECT_FALSE(layer.setPriority(-1, 0));
    EXPECT_FALSE(layer.setPriority(bankChannels, 0));
    EXPECT_FALSE(layer.setPriority(0, -1));
    EXPECT_FALSE(layer.setPriority(0, 257));
    EXPECT_TRUE(layer.setPriority(0, 256));
}

TEST_F(MixerLayer, VolumeIsAShareOfTheMixLevelForTheMusicAndEachEffectChannel) {
    const std::string modulePath = shipped(musicPath);
    LayerSound* music = nullptr;
    ASSERT_TRUE(layer.createStream(modulePath.c_str(), &music)) << "missing: " << modulePath;
    LayerChannel musicChannel = -1;
    ASSERT_TRUE(layer.play(music, &musicChannel));
    // A volume of -1 only reads the level, here and in the checks below.
    const int musicFull = Mix_VolumeMusic(-1);
    const int effectFull = Mix_Volume(3, -1);
    // At a full level of 0 the silence check below would pass without proving anything.
    ASSERT_GT(musicFull, 0);

    EXPECT_TRUE(layer.setVolume(musicChannel, 0.0f));
    EXPECT_EQ(Mix_VolumeMusic(-1), 0);
    EXPECT_TRUE(Mix_PlayingMusic()) << "silent, not stopped";
    EXPECT_EQ(Mix_Volume(3, -1), effectFull) << "the effects keep their level";
    EXPECT_TRUE(layer.setVolume(musicChannel, 0.5f));
    // Half is rounded up: a full level of 128 gives 64, and 127 would give 64 too.
    EXPECT_EQ(Mix_VolumeMusic(-1), (musicFull + 1) / 2);
    EXPECT_TRUE(layer.setVolume(musicChannel, 1.0f));
    // Coming from half, a share of 1 restores the full level, so shares apply to the original
    // level and not to the current one.
    EXPECT_EQ(Mix_VolumeMusic(-1), musicFull);

    EXPECT_TRUE(layer.setVolume(3, 0.0f));
    EXPECT_EQ(Mix_Volume(3, -1), 0);
    // Channel 4 stands for the neighbours, which must not follow channel 3.
    EXPECT_EQ(Mix_Volume(4, -1), effectFull);
    EXPECT_TRUE(layer.setVolume(3, 1.0f));
    EXPECT_EQ(Mix_Volume(3, -1), effectFull);

    // NaN compares false with everything, so a test for below 0 or above 1 alone would let it
    // through.
    for (float wrong : {-0.1f, 1.1f, std::nanf("")}) EXPECT_FALSE(layer.setVolume(0, wrong));
    // SDL_mixer takes -1 to mean every channel, so passing it on would change all the effects at
    // once.
    EXPECT_FALSE(layer.setVolume(-1, 1.0f));
    EXPECT_FALSE(layer.setVolume(bankChannels, 1.0f));
}

// The first failing step, counted from 1; 0 when all hold.
int failedStartStep() {
    SoundLayer& layer = soundLayer();
    const std::string bytes = silentWav(1);
    const std::string module = shipped(musicPath);
    LayerSound* sound = nullptr;
    std::uint32_t version = 0;
    // A braced list is evaluated from left to right, so the calls run in this order, and all of
    // them run even after one fails. Loading is tried before createSystem, again between it and
    // init, and once more after init, when it must succeed.
    const bool steps[] = {
        !layer.createSample(bytes.data(), bytes.size(), &sound),
        layer.createSystem(),
        layer.getVersion(&version) && version == soundLayerVersion,
        !layer.createSample(bytes.data(), bytes.size(), &sound),
        !layer.createStream(module.c_str(), &sound),
        !layer.play(sound, nullptr),
        layer.init(bankChannels),
        layer.createSample(bytes.data(), bytes.size(), &sound),
    };
    // The position becomes the child's exit status: if init failed, it would exit with 7.
    for (std::size_t i = 0; i < std::size(steps); ++i)
        if (!steps[i]) return static_cast<int>(i) + 1;
    return 0;
}

// 0 when the bank's start leaves Ctrl+C and SIGTERM as they were.
int changedSignals() {
    const int signals[] = {SIGINT, SIGTERM};
    struct sigaction before[2], after[2];
    // With a null new action, sigaction only reads the current handler.
    for (int i = 0; i < 2; ++i) sigaction(signals[i], nullptr, &before[i]);
    // SDL can install its own handlers for these two signals when it starts, which would show up
    // in the second reading.
    initSound();
    for (int i = 0; i < 2; ++i) sigaction(signals[i], nullptr, &after[i]);
    for (int i = 0; i < 2; ++i)
        if (after[i].sa_handler != before[i].sa_handler) return signals[i];
    return 0;
}

// These run in a fresh process: the layer starts once per process.
TEST(MixerLayerStart, NothingLoadsBeforeTheOutputIsOpen) {
    // The threadsafe style runs the test binary anew for the child, which reaches the statement
    // with a layer no other test has started. A plain fork would inherit one already running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    useDummyDriver();
    // The exit status carries the result, and the empty pattern accepts whatever the child prints.
    EXPECT_EXIT(std::exit(failedStartStep()), testing::ExitedWithCode(0), "");
}

TEST(MixerLayerStart, LeavesInterruptsToTheWindowSystem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    useDummyDriver();
    // On failure the exit status is the number of the first signal whose handler changed.
    EXPECT_EXIT(std::exit(changedSignals()), testing::ExitedWithCode(0), "");
}

}  // namespace
