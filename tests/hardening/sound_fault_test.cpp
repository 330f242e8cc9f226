// The bank on the real SDL2_mixer layer (SDL's dummy device) with one damaged sound file:
// the other six play, the damaged one plays the half that is left or nothing, twice asked
// for and twice tried, and not a word is printed.
#include "hardening.h"
#include "sound_faults.h"

#include <cstdio>
#include <map>

namespace {

// The real layer underneath, with a count of what it agreed to play.
class WatchedLayer : public SoundLayer {
public:
    explicit WatchedLayer(SoundLayer& real) : real(real) {}

    bool createSystem() override { return real.createSystem(); }
    bool getVersion(std::uint32_t* version) override { return real.getVersion(version); }
    bool init(int channels) override { return real.init(channels); }
    bool createSample(const void* bytes, std::size_t length, LayerSound** sample) override
    {
        return real.createSample(bytes, length, sample);
    }
    bool setOneShot(LayerSound* sample) override { return real.setOneShot(sample); }
    bool createStream(const char* path, LayerSound** stream) override
    {
        return real.createStream(path, stream);
    }
    bool play(LayerSound* sound, LayerChannel* channel) override
    {
        const bool started = real.play(sound, channel);
        plays += started;
        return started;
    }
    bool setPriority(LayerChannel channel, int priority) override
    {
        const bool set = real.setPriority(channel, priority);
        musicRanked = musicRanked || set;
        return set;
    }
    bool setVolume(LayerChannel channel, float volume) override
    {
        return real.setVolume(channel, volume);
    }

    int plays = 0;
    bool musicRanked = false;  // startMusic ranks the music only once it plays

private:
    SoundLayer& real;
};

class SoundFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(SoundFaults, TheOthersPlayAndNothingIsPrinted)
{
    const FaultCase c = GetParam();
    WorkingFolder folder;
    layOutSounds(folder.path, c);

    WatchedLayer watched(soundLayer());
    useSoundLayer(&watched);
    std::map<std::string, int> plays;
    bool musicPlays = false;
    std::string printed;
    {
        CapturedOutput output;
        initSound();
        startMusic();
        musicPlays = watched.musicRanked;
        for (const char* path : soundFiles()) {
            if (isMusic(path))
                continue;
            const int before = watched.plays;
            // A sound that failed to load is tried again at the next request.
            playSound(path);
            playSound(path);
            plays[path] = watched.plays - before;
        }
        printed = output.printed();
    }
    useSoundLayer(nullptr);

    for (const char* path : soundFiles()) {
        const bool played = isMusic(path) ? musicPlays : plays[path] == 2;
        if (path != c.file) {
            EXPECT_TRUE(played) << path << " is whole and should play";
        } else {
            // Half a file still decodes, as far as it goes; noise has no format to go by.
            EXPECT_EQ(played, c.fault == SoundFault::Half) << path;
            if (!isMusic(path)) {
                EXPECT_TRUE(plays[path] == 0 || plays[path] == 2) << path;
            }
            RecordProperty("damaged_file", played ? "plays" : "silent");
            std::printf("%s: the damaged file %s\n", caseName(c).c_str(), played ? "plays" : "is silent");
        }
    }
    EXPECT_EQ(printed, "");
}

INSTANTIATE_TEST_SUITE_P(EverySoundFile, SoundFaults, testing::ValuesIn(allFaultCases()),
    [](const testing::TestParamInfo<FaultCase>& info) { return caseName(info.param); });

}
