// The sound bank against the recording layer, with real files in a temporary working folder.
#include "audio/sound.h"
#include "recording_sound_layer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Copies of the path constants in the order the bank preloads them. The tests compare the layer's
// sounds to this list by index, and its size, six, is the number of samples one start creates.
// Being copies, their c_str() pointers differ from the constants' own.
const std::vector<std::string> effects = {airSound,      bonusSound,  crashSound,
                                          gameOverSound, menuGoSound, menuSelectSound};

// The stream is a temporary, so the file is flushed and closed when the statement ends, before the
// bank opens it.
void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Distinct bytes per file, so the recording layer can tell which one it was given.
std::string bytesOf(const std::string& path) { return "RIFF bytes of " + path; }

class SoundBank : public testing::Test {
protected:
    void SetUp() override {
        folder = makeTempDir();
        ASSERT_FALSE(folder.empty());
        fs::create_directories(folder / "data/sound");
        previous = fs::current_path();
        fs::current_path(folder);
        for (const std::string& path : effects) write(path, bytesOf(path));
    }
    void TearDown() override {
        fs::current_path(previous);
        if (!folder.empty()) removeTree(folder);
    }

    fs::path folder;
    fs::path previous;
    RecordingSoundLayer layer;
    // Declared after layer, so it is built with a live layer and destroyed before that layer goes.
    UsingSoundLayer use{layer};
};

TEST_F(SoundBank, PreloadsEveryEffectInOrderAsOneShotSamples) {
    initSound();

    EXPECT_EQ(layer.channels, 32);
    // Fatal on a mismatch, because the loop below indexes layer.sounds by the positions of
    // effects.
    ASSERT_EQ(layer.sounds.size(), effects.size());
    for (std::size_t i = 0; i < effects.size(); ++i) {
        SCOPED_TRACE(effects[i]);
        EXPECT_EQ(layer.sounds[i].path, effects[i]);
        // The length shows the file's bytes arrived whole: "RIFF bytes of " is 14 characters, so a
        // 20-character path gives 34.
        EXPECT_EQ(layer.sounds[i].length, bytesOf(effects[i]).size());
        EXPECT_TRUE(layer.sounds[i].oneShot);
    }
    EXPECT_TRUE(layer.plays.empty());
}

TEST_F(SoundBank, ReadsEachFileOnceHoweverOftenItIsPlayed) {
    initSound();
    std::vector<std::string> expected;
    // The constants themselves are passed, not the strings in effects, because the bank finds a
    // loaded sample by its pointer. Three rounds of six make 18 plays, while createSample stays at
    // the six calls of the preload.
    for (int round = 0; round < 3; ++round)
        for (const char* path : {airSound, bonusSound, crashSound, gameOverSound, menuGoSound,
                                 menuSelectSound}) {
            playSound(path);
            expected.push_back(path);
        }

    EXPECT_EQ(layer.count("createSample"), effects.size());
    EXPECT_EQ(layer.playedPaths(), expected);
}

TEST_F(SoundBank, OverlappingPlaysAreTwoVoicesOfOneSample) {
    initSound();
    playSound(crashSound);
    playSound(crashSound);

    ASSERT_EQ(layer.plays.size(), 2u);
    // A play's sound is an index into layer.sounds, so equal indexes mean one shared sample, while
    // the channels must differ for the second play not to cut off the first.
    EXPECT_EQ(layer.plays[0].sound, layer.plays[1].sound);
    EXPECT_EQ(layer.sounds[layer.plays[0].sound].path, crashSound);
    EXPECT_NE(layer.plays[0].channel, layer.plays[1].channel);
}

TEST_F(SoundBank, KnowsASampleByTheConstantNotByItsText) {
    // An array of its own has the same characters as a path constant but another address. The
    // first play therefore loads a seventh sample, and the second finds it by that address.
    char copy[] = "data/sound/crash.wav";
    initSound();
    playSound(copy);
    playSound(copy);

    EXPECT_EQ(layer.count("createSample"), effects.size() + 1);
    ASSERT_EQ(layer.plays.size(), 2u);
    // The preload fills indexes 0 to 5, so the extra sample is number 6.
    EXPECT_EQ(layer.plays[0].sound, static_cast<int>(effects.size()));
    EXPECT_EQ(layer.plays[1].sound, layer.plays[0].sound);
}

TEST_F(SoundBank, InitStartsAFreshBank) {
    initSound();
    // The new content is 16 bytes long, unlike what SetUp wrote, so the length checked at the end
    // tells which load the play used.
    write(crashSound, "RIFF a new crash");
    initSound();
    playSound(crashSound);

    // Both starts load all six files, which makes 12 calls: nothing from the first bank is reused.
    EXPECT_EQ(layer.count("createSample"), 2 * effects.size());
    ASSERT_EQ(layer.plays.size(), 1u);
    EXPECT_EQ(layer.sounds[layer.plays[0].sound].length, std::string("RIFF a new crash").size());
}

TEST_F(SoundBank, SampleTheLayerRefusedIsLoadedAgainNextTime) {
    layer.failCreateSample = true;
    initSound();
    playSound(bonusSound);
    // Refused calls count too: six from the preload and a seventh from the play, which tries again
    // because no failed sample was kept.
    EXPECT_EQ(layer.count("createSample"), effects.size() + 1);
    EXPECT_TRUE(layer.plays.empty());

    layer.failCreateSample = false;
    playSound(bonusSound);
    playSound(bonusSound);
    // The eighth call succeeds and its sample is kept, so the last play adds no ninth.
    EXPECT_EQ(layer.count("createSample"), effects.size() + 2);
    EXPECT_EQ(layer.playedPaths(), (std::vector<std::string>{bonusSound, bonusSound}));
}

// A file the bank cannot read, and how it comes to be so.
struct Unreadable {
    const char* name;
    // Called with the path once the good file there is gone, so doing nothing is enough for the
    // missing case.
    void (*make)(const fs::path&);
};
// GoogleTest finds this by the argument's type and prints the case's name instead of the struct's
// raw bytes.
void PrintTo(const Unreadable& c, std::ostream* out) { *out << c.name; }


// SoundBank already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class UnreadableSample : public SoundBank, public testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableSample, IsNeverHandedToTheLayerAndIsTriedAgainAtEachRequest) {
    fs::remove(bonusSound);
    GetParam().make(bonusSound);

    initSound();
    playSound(bonusSound);
    playSound(bonusSound);
    // Five calls, for the other effects: neither the preload nor the two plays pass the unreadable
    // file on.
    EXPECT_EQ(layer.count("createSample"), effects.size() - 1);
    EXPECT_TRUE(layer.plays.empty());

    // Handles all three kinds, whether nothing, a file or a directory is there. A directory left
    // in place would keep the write below from creating the file.
    fs::remove_all(bonusSound);
    write(bonusSound, bytesOf(bonusSound));
    playSound(bonusSound);
    playSound(bonusSound);
    EXPECT_EQ(layer.count("createSample"), effects.size());
    EXPECT_EQ(layer.playedPaths(), (std::vector<std::string>{bonusSound, bonusSound}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableSample,
    testing::Values(Unreadable{"missing", [](const fs::path&) {}},
                    Unreadable{"empty", [](const fs::path& p) { write(p, ""); }},
                    Unreadable{"directory", [](const fs::path& p) { fs::create_directory(p); }}),
    [](const testing::TestParamInfo<Unreadable>& info) { return std::string(info.param.name); });

// A way for the layer to refuse to start.
struct Refusal {
    const char* name;
    void (*apply)(RecordingSoundLayer&);
};
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }


class RefusedStart : public SoundBank, public testing::WithParamInterface<Refusal> {};

TEST_P(RefusedStart, PreloadsNothingAndPlaysNothing) {
    // Must come before initSound, which is where the layer's start is attempted.
    GetParam().apply(layer);
    initSound();
    EXPECT_TRUE(layer.sounds.empty());
    EXPECT_EQ(layer.count("createSample"), 0u);

    // Six requests, then crashSound twice through one pointer. Had the first of those two left a
    // sample behind, the total would be seven calls, not eight.
    for (const std::string& path : effects) playSound(path.c_str());
    playSound(crashSound);
    playSound(crashSound);
    startMusic();
    EXPECT_TRUE(layer.sounds.empty());
    // Nothing was kept: every request read its file and asked the layer again.
    EXPECT_EQ(layer.count("createSample"), effects.size() + 2);
    EXPECT_EQ(layer.count("play"), 0u);
    EXPECT_TRUE(layer.priorities.empty());
}

// A version on either side is refused, so accepting anything from some minimum upwards would fail
// one of the cases.
INSTANTIATE_TEST_SUITE_P(
    Ways, RefusedStart,
    testing::Values(
        Refusal{"noSystem", [](RecordingSoundLayer& l) { l.failCreateSystem = true; }},
        Refusal{"noVersion", [](RecordingSoundLayer& l) { l.failGetVersion = true; }},
        Refusal{"olderVersion", [](RecordingSoundLayer& l) { l.version = 0x00043401; }},
        Refusal{"newerVersion", [](RecordingSoundLayer& l) { l.version = 0x00043403; }},
        Refusal{"noDevice", [](RecordingSoundLayer& l) { l.failInit = true; }}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(SoundBank, WrongVersionStopsBeforeOpeningTheOutput) {
    layer.version = 0x00043401;
    initSound();
    // The whole call list is compared, to show that init is not reached after a bad version.
    EXPECT_EQ(layer.calls, (std::vector<std::string>{"createSystem", "getVersion"}));
}

TEST_F(SoundBank, MusicStreamsTheModuleAsTheMostImportantVoice) {
    initSound();
    // Marks where the start's own calls end, so that only those made by startMusic are compared.
    const std::size_t before = layer.calls.size();
    startMusic();

    // play has to precede setPriority, since the channel to set is known only from play.
    EXPECT_EQ(std::vector<std::string>(layer.calls.begin() + before, layer.calls.end()),
              (std::vector<std::string>{"createStream", "play", "setPriority"}));
    ASSERT_EQ(layer.plays.size(), 1u);
    const RecordingSoundLayer::Sound& stream = layer.sounds[layer.plays[0].sound];
    EXPECT_TRUE(stream.stream);
    EXPECT_EQ(stream.path, musicPath);
    EXPECT_EQ(layer.priorities,
              (std::vector<std::pair<LayerChannel, int>>{{RecordingSoundLayer::musicChannel, 0}}));
}

TEST_F(SoundBank, TheMusicGoesOffAndOnAndQuieterForAPauseWhileTheEffectsPlayOn) {
    using Volumes = std::vector<std::pair<LayerChannel, float>>;
    constexpr LayerChannel music = RecordingSoundLayer::musicChannel;
    initSound();
    startMusic();
    EXPECT_TRUE(layer.volumes.empty()) << "the music starts at its full level";

    toggleMusic();
    EXPECT_FALSE(musicOn());
    // Drops the music's own play, leaving only effects for playedPaths to report.
    layer.plays.clear();
    playSound(crashSound);
    EXPECT_EQ(layer.playedPaths(), std::vector<std::string>{crashSound});
    quietenMusic(true);
    toggleMusic();
    quietenMusic(false);
    // One volume per call: off gives 0, quietening while off repeats 0, turning on while still
    // quiet gives quietMusicShare, and ending the quiet gives 1.
    EXPECT_EQ(layer.volumes, (Volumes{{music, 0.0f}, {music, 0.0f}, {music, quietMusicShare}, {music, 1.0f}}));

    layer.volumes.clear();
    layer.plays.clear();
    toggleEffects();
    EXPECT_FALSE(effectsOn());
    playSound(crashSound);
    toggleEffects();
    playSound(bonusSound);
    // The crash requested while effects were off is dropped, not held back until they return.
    EXPECT_EQ(layer.playedPaths(), std::vector<std::string>{bonusSound});
    EXPECT_TRUE(layer.volumes.empty()) << "the effects key leaves the music alone";
}

TEST_F(SoundBank, MusicTurnedOffBeforeItStartsStartsSilent) {
    initSound();
    toggleMusic();
    quietenMusic(true);
    startMusic();
    // Neither setting reaches the layer before there is a music channel. At the start a single
    // volume is sent, and off wins over quiet.
    EXPECT_EQ(layer.volumes, (std::vector<std::pair<LayerChannel, float>>{
                                 {RecordingSoundLayer::musicChannel, 0.0f}}));
}

TEST_F(SoundBank, MusicThatCannotBeOpenedIsNotPlayed) {
    layer.failCreateStream = true;
    initSound();
    startMusic();
    EXPECT_EQ(layer.count("play"), 0u);
    EXPECT_TRUE(layer.priorities.empty());
}

}  // namespace
