#pragma once
// RecordingSoundLayer: a SoundLayer that decodes nothing and records what the game asks of it.
//
//   #include "recording_sound_layer.h"   // tests/support on the include path; header only
//
//   RecordingSoundLayer layer;        // every operation succeeds, version 0x00043402
//   UsingSoundLayer use(layer);       // installed until the end of the scope
//   initSound();                      // empties the bank, so each test starts afresh
//   playSound(crashSound);
//   EXPECT_EQ(layer.playedPaths(), std::vector<std::string>{crashSound});
//
// What it records, all in order:
//   sounds      every sample and stream created: path, bytes' length (0 for a stream),
//               stream or not, whether one-shot mode was set. Handles point into it.
//   plays       every play: the index in sounds (-1 for a handle it never made) and the
//               channel answered.
//   priorities  every setPriority: channel and priority.
//   volumes     every setVolume: channel and volume.
//   calls       the name of every operation, failed ones too ("createSample", "play", ...).
//   channels    what init was given; 0 before.
// plays, priorities, volumes and calls may be cleared between steps (say, after initSound); sounds
// may not, since the bank holds handles into it.
// Paths: createStream keeps the path it is given. createSample looks for its bytes among the
// game's sound files (the constants of audio/sound.h, relative to the working directory) and
// keeps the path of the one file holding exactly those bytes, "" if none or several do; give
// each test file distinct contents.
// Failing: set version to another value, or set any fail... flag. Like the real layer, createSample and
// createStream fail until createSystem and init have succeeded.
// Channels: samples are answered 0, 1, 2, ... round the channels given to init; streams are
// answered musicChannel.
#include "audio/sound.h"
#include "audio/sound_layer.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

class RecordingSoundLayer : public SoundLayer {
public:
    struct Sound {
        std::string path;
        std::size_t length = 0;
        bool stream = false;
        bool oneShot = false;
    };
    struct Play {
        int sound = -1;
        LayerChannel channel = -1;
    };
    static constexpr LayerChannel musicChannel = 1000;

    std::uint32_t version = soundLayerVersion;
    bool failCreateSystem = false;
    bool failGetVersion = false;
    bool failInit = false;
    bool failCreateSample = false;
    bool failCreateStream = false;
    bool failPlay = false;

    std::deque<Sound> sounds;  // a deque, so handles stay put
    std::vector<Play> plays;
    std::vector<std::pair<LayerChannel, int>> priorities;
    std::vector<std::pair<LayerChannel, float>> volumes;
    std::vector<std::string> calls;
    int channels = 0;

    // The path of each play's sound, in order ("" where unknown).
    std::vector<std::string> playedPaths() const {
        std::vector<std::string> paths;
        for (const Play& play : plays)
            paths.push_back(play.sound < 0 ? std::string() : sounds[play.sound].path);
        return paths;
    }
    // How many times the named operation was called.
    std::size_t count(const std::string& call) const {
        std::size_t n = 0;
        for (const std::string& c : calls) n += c == call;
        return n;
    }

    bool createSystem() override {
        calls.push_back("createSystem");
        system = !failCreateSystem;
        return system;
    }
    bool getVersion(std::uint32_t* out) override {
        calls.push_back("getVersion");
        if (failGetVersion || !out) return false;
        *out = version;
        return true;
    }
    bool init(int channelCount) override {
        calls.push_back("init");
        if (failInit || !system || channelCount <= 0) return false;
        channels = channelCount;
        return true;
    }
    bool createSample(const void* bytes, std::size_t length, LayerSound** sample) override {
        calls.push_back("createSample");
        if (failCreateSample || channels == 0 || !bytes || length == 0 || !sample) return false;
        const std::string path = pathHolding(static_cast<const char*>(bytes), length);
        sounds.push_back({path, length, false, false});
        *sample = handle(sounds.size() - 1);
        return true;
    }
    bool setOneShot(LayerSound* sample) override {
        calls.push_back("setOneShot");
        const int i = indexOf(sample);
        if (i < 0 || sounds[i].stream) return false;
        sounds[i].oneShot = true;
        return true;
    }
    bool createStream(const char* path, LayerSound** stream) override {
        calls.push_back("createStream");
        if (failCreateStream || channels == 0 || !path || !stream) return false;
        sounds.push_back({path, 0, true, false});
        *stream = handle(sounds.size() - 1);
        return true;
    }
    bool play(LayerSound* sound, LayerChannel* channel) override {
        calls.push_back("play");
        const int i = indexOf(sound);
        if (failPlay || i < 0) {
            plays.push_back({i, -1});
            return false;
        }
        const LayerChannel answered =
            sounds[i].stream ? musicChannel : static_cast<LayerChannel>(effectPlays++ % channels);
        plays.push_back({i, answered});
        if (channel) *channel = answered;
        return true;
    }
    bool setPriority(LayerChannel channel, int priority) override {
        calls.push_back("setPriority");
        priorities.emplace_back(channel, priority);
        return priority >= 0 && priority <= 256;
    }
    bool setVolume(LayerChannel channel, float volume) override {
        calls.push_back("setVolume");
        volumes.emplace_back(channel, volume);
        return volume >= 0.0f && volume <= 1.0f;
    }

private:
    // Handles are the addresses of the recorded sounds, never dereferenced as LayerSound.
    LayerSound* handle(std::size_t i) { return reinterpret_cast<LayerSound*>(&sounds[i]); }
    int indexOf(const LayerSound* sound) const {
        for (std::size_t i = 0; i < sounds.size(); ++i)
            if (reinterpret_cast<const LayerSound*>(&sounds[i]) == sound)
                return static_cast<int>(i);
        return -1;
    }
    static std::string pathHolding(const char* bytes, std::size_t length) {
        const std::string wanted(bytes, length);
        std::string found;
        for (const char* path : {airSound, bonusSound, crashSound, gameOverSound, menuGoSound,
                                 menuSelectSound, musicPath}) {
            std::error_code error;
            if (!std::filesystem::is_regular_file(path, error) ||
                std::filesystem::file_size(path, error) != length || error)
                continue;
            // Copied whole by the stream buffer: a character at a time took seconds a file
            // in the sanitizer build.
            std::ifstream file(path, std::ios::binary);
            std::ostringstream held;
            held << file.rdbuf();
            if (held.str() == wanted) {
                if (!found.empty()) return {};
                found = path;
            }
        }
        return found;
    }

    bool system = false;
    unsigned effectPlays = 0;
};

// Installs a layer for the scope and puts the real one back after.
class UsingSoundLayer {
public:
    explicit UsingSoundLayer(SoundLayer& layer) { useSoundLayer(&layer); }
    ~UsingSoundLayer() { useSoundLayer(nullptr); }
    UsingSoundLayer(const UsingSoundLayer&) = delete;
    UsingSoundLayer& operator=(const UsingSoundLayer&) = delete;
};
