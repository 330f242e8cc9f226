// The real sound layer on SDL2_mixer: effects on mixer channels, the module on SDL_mixer's
// music stream, which no effect can take over.
#include "audio/sound_layer.h"

#include "audio/mix.h"
#include "platform/regular_file.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

struct LayerSound {
    Mix_Chunk* chunk = nullptr;  // a sample...
    Mix_Music* music = nullptr;  // ...or a stream
    int loops = 0;               // extra plays per start of a sample
};

namespace {

// ALSA reports a missing card on stderr by itself ("ALSA lib ... cannot find card '0'"), at
// open time and whenever later calls fail. SDL loads the same libasound, so a handler that
// says nothing, set here first, keeps it quiet for the whole run.
void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa() {
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetErrorHandler = int (*)(ErrorHandler);
    // Never closed: unloading the library would drop the handler.
    static void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    auto set = reinterpret_cast<SetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(quietAlsaError);
}

// While SDL looks for a device, the libraries it tries (sndio, JACK, PulseAudio, SDL's own
// log) may write to stdout or stderr, and so do decoders meeting damaged data; that goes to
// /dev/null and the game's streams come back afterwards.
class QuietOutput {
public:
    QuietOutput() {
        std::fflush(nullptr);
        const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (sink < 0) return;
        for (int i = 0; i < streamCount; ++i) {
            // The copy goes above 2, clear of the streams themselves.
            saved[i] = fcntl(streams[i], F_DUPFD_CLOEXEC, firstSpareFd);
            if (saved[i] >= 0) dup2(sink, streams[i]);
        }
        if (sink > STDERR_FILENO) close(sink);
    }
    ~QuietOutput() {
        std::fflush(nullptr);
        for (int i = 0; i < streamCount; ++i) {
            if (saved[i] < 0) continue;
            dup2(saved[i], streams[i]);
            close(saved[i]);
        }
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    static constexpr int streamCount = 2;
    static constexpr int streams[streamCount] = {STDOUT_FILENO, STDERR_FILENO};
    static constexpr int firstSpareFd = 3;
    int saved[streamCount] = {-1, -1};
};

// The music has no mixer channel; this id stands for it, apart from every effect channel
// and from "none".
constexpr LayerChannel musicVoice = -2;

constexpr int mostImportant = 0;
constexpr int newVoicePriority = 128;
constexpr int leastImportant = 256;

struct Voice {
    int priority = newVoicePriority;
    unsigned long startedAt = 0;  // order of starts; 0 for never
};

void closeAudio() {
    QuietOutput quiet;
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

class MixerLayer : public SoundLayer {
public:
    bool createSystem() override {
        if (started) return true;
        silenceAlsa();
        // Ctrl+C and closing the window belong to freeglut, not to SDL's event queue.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Loftline");
        QuietOutput quiet;
        started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        return started;
    }

    bool getVersion(std::uint32_t* version) override {
        if (!version) return false;
        *version = soundLayerVersion;
        return true;
    }

    bool init(int channels) override {
        if (!started || channels <= 0) return false;
        if (!opened) {
            constexpr int frequency = 44100;
            constexpr int stereo = 2;
            constexpr int chunkFrames = 1024;  // about 23 ms, so a crash is heard as it happens
            {
                QuietOutput quiet;
                if (Mix_OpenAudio(frequency, MIX_DEFAULT_FORMAT, stereo, chunkFrames) != 0)
                    return false;
            }
            opened = true;
            std::atexit(closeAudio);
        }
        if (Mix_AllocateChannels(channels) != channels) return false;
        setUpMix();
        voices.assign(channels, Voice{});
        return true;
    }

    bool createSample(const void* bytes, std::size_t length, LayerSound** sample) override {
        if (!opened || !bytes || length == 0 || length > INT_MAX || !sample) return false;
        SDL_RWops* memory = SDL_RWFromConstMem(bytes, static_cast<int>(length));
        if (!memory) return false;
        // The chunk holds the decoded audio, so the caller's bytes are free to go. mpg123
        // reports damaged MP3 data on stderr by itself.
        QuietOutput quiet;
        Mix_Chunk* chunk = Mix_LoadWAV_RW(memory, 1);
        if (!chunk) return false;
        sounds.push_back(LayerSound{chunk, nullptr, 0});
        *sample = &sounds.back();
        return true;
    }

    bool setOneShot(LayerSound* sample) override {
        if (!sample || !sample->chunk) return false;
        sample->loops = 0;
        return true;
    }

    bool createStream(const char* path, LayerSound** stream) override {
        if (!opened || !path || !stream) return false;
        // Checked and opened in one go, so the decoder only ever sees a regular file: a
        // directory here crashes SDL_mixer, and a FIFO would hold start-up for good.
        const int fd = openRegularFile(path);
        if (fd < 0) return false;
        std::FILE* file = fdopen(fd, "rb");
        if (!file) {
            close(fd);
            return false;
        }
        SDL_RWops* source = SDL_RWFromFP(file, SDL_TRUE);
        if (!source) {
            std::fclose(file);
            return false;
        }
        QuietOutput quiet;
        // The kind is told by the bytes, not the name, so a WAV is never taken for a module
        // (the module decoder takes a WAV too). The music owns the source now, or it is closed
        // on failure.
        Mix_Music* music = Mix_LoadMUS_RW(source, SDL_TRUE);
        if (!music) return false;
        if (Mix_GetMusicType(music) != MUS_MOD) {
            Mix_FreeMusic(music);
            return false;
        }
        sounds.push_back(LayerSound{nullptr, music, 0});
        *stream = &sounds.back();
        return true;
    }

    bool play(LayerSound* sound, LayerChannel* channel) override {
        if (!opened || !sound) return false;
        if (sound->music) {
            // In SDL_mixer 2.6 both 0 and 1 mean a single play (2 plays twice).
            constexpr int playOnce = 0;
            if (Mix_PlayMusic(sound->music, playOnce) != 0) return false;
            if (channel) *channel = musicVoice;
            return true;
        }
        int voice = Mix_PlayChannel(-1, sound->chunk, sound->loops);
        if (voice < 0) {
            const int victim = voiceGivingWay();
            if (victim < 0) return false;
            voice = Mix_PlayChannel(victim, sound->chunk, sound->loops);
            if (voice < 0) return false;
        }
        voices[voice] = Voice{newVoicePriority, ++starts};
        if (channel) *channel = voice;
        return true;
    }

    bool setPriority(LayerChannel channel, int priority) override {
        if (priority < mostImportant || priority > leastImportant) return false;
        // The music is on no effect channel, so it never gives way whatever its priority.
        if (channel == musicVoice) return opened;
        if (channel < 0 || channel >= static_cast<int>(voices.size())) return false;
        voices[channel].priority = priority;
        return true;
    }

    bool setVolume(LayerChannel channel, float volume) override {
        if (!opened || !(volume >= 0.0f && volume <= 1.0f)) return false;
        if (channel == musicVoice) {
            setMusicShare(volume);
            return true;
        }
        if (channel < 0 || channel >= static_cast<int>(voices.size())) return false;
        setEffectShare(channel, volume);
        return true;
    }

private:
    // Every channel is busy: the least important voice goes, the oldest among equals,
    // unless all of them matter more than a new voice.
    int voiceGivingWay() const {
        int victim = -1;
        for (int i = 0; i < static_cast<int>(voices.size()); ++i) {
            const Voice& v = voices[i];
            if (victim < 0 || v.priority > voices[victim].priority ||
                (v.priority == voices[victim].priority && v.startedAt < voices[victim].startedAt))
                victim = i;
        }
        if (victim < 0 || voices[victim].priority < newVoicePriority) return -1;
        return victim;
    }

    bool started = false;
    bool opened = false;
    std::vector<Voice> voices;  // one per effect channel
    unsigned long starts = 0;
    std::deque<LayerSound> sounds;  // a deque keeps every handle where it is
};

MixerLayer& mixerLayer() {
    static MixerLayer layer;
    return layer;
}

SoundLayer* installed = nullptr;

}  // namespace

SoundLayer& soundLayer() { return installed ? *installed : mixerLayer(); }
void useSoundLayer(SoundLayer* layer) { installed = layer; }
