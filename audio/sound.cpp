// The sound bank: each effect file read once and kept as a sample, started on a free
// channel at every play; the music streamed from its module. Silent when anything fails.
#include "audio/sound.h"

#include "audio/sound_layer.h"
#include "platform/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <new>

const char airSound[] = "data/sound/air.mp3";
const char bonusSound[] = "data/sound/bonus.wav";
const char crashSound[] = "data/sound/crash.wav";
const char gameOverSound[] = "data/sound/gameover.wav";
const char menuGoSound[] = "data/sound/menu_go.wav";
const char menuSelectSound[] = "data/sound/menu_select.wav";
const char musicPath[] = "data/sound/d-b-imdi.it";

namespace {

// Reads exactly length bytes; a file that turns out shorter fails.
bool readAll(int fd, char* to, std::size_t length) {
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = read(fd, to + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Keyed by the constant's address, not its text; only ever added to.
std::map<const char*, LayerSound*> soundBank;
LayerSound* musicStream = nullptr;
LayerChannel musicChannel = -1;
bool musicWanted = true;
bool musicQuiet = false;
bool effectsWanted = true;

float musicShare() {
    if (!musicWanted) return 0.0f;
    return musicQuiet ? quietMusicShare : 1.0f;
}

// Only a music that plays has a level; one that starts later takes it from musicShare.
void applyMusicShare() {
    if (musicChannel != -1) soundLayer().setVolume(musicChannel, musicShare());
}

// Reads the whole file at once and hands its bytes to the layer, which keeps a decoded copy.
LayerSound* loadSample(const char* path) {
    const int fd = openRegularFile(path);
    if (fd < 0) return nullptr;
    struct stat info;
    const long size = fstat(fd, &info) == 0 ? static_cast<long>(info.st_size) : -1;
    // No effect comes near this; a bigger file is not one of ours.
    constexpr long maxSampleBytes = 64L << 20;
    if (size <= 0 || size > maxSampleBytes) {
        close(fd);
        return nullptr;
    }
    const std::size_t length = static_cast<std::size_t>(size);
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[length]);
    const bool whole = bytes && readAll(fd, bytes.get(), length);
    close(fd);
    if (!whole) return nullptr;

    SoundLayer& layer = soundLayer();
    LayerSound* sample = nullptr;
    if (!layer.createSample(bytes.get(), length, &sample)) sample = nullptr;
    bytes.reset();
    if (!sample) return nullptr;
    layer.setOneShot(sample);
    return sample;
}

// A file that failed to load is not remembered, so the next request tries it again.
LayerSound* getSound(const char* path) {
    const auto found = soundBank.find(path);
    if (found != soundBank.end()) return found->second;
    LayerSound* sample = loadSample(path);
    if (sample) soundBank.emplace(path, sample);
    return sample;
}

}  // namespace

void initSound() {
    soundBank.clear();
    musicStream = nullptr;
    musicChannel = -1;
    musicWanted = true;
    musicQuiet = false;
    effectsWanted = true;
    SoundLayer& layer = soundLayer();
    if (!layer.createSystem()) return;
    std::uint32_t version = 0;
    if (!layer.getVersion(&version) || version != soundLayerVersion) return;
    constexpr int channels = 32;
    if (!layer.init(channels)) return;
    for (const char* path :
         {airSound, bonusSound, crashSound, gameOverSound, menuGoSound, menuSelectSound})
        getSound(path);
}

void playSound(const char* path) {
    if (!effectsWanted) return;
    LayerSound* sample = getSound(path);
    if (!sample) return;
    // Every play is a voice of its own; two crashes in a row overlap.
    LayerChannel channel = -1;
    soundLayer().play(sample, &channel);
}

void startMusic() {
    SoundLayer& layer = soundLayer();
    LayerSound* stream = nullptr;
    if (!layer.createStream(musicPath, &stream)) stream = nullptr;
    musicStream = stream;
    if (!musicStream) return;
    LayerChannel channel = -1;
    if (!layer.play(musicStream, &channel)) channel = -1;
    musicChannel = channel;
    if (musicChannel == -1) return;  // nothing started, nothing to rank
    layer.setPriority(musicChannel, 0);
    if (musicShare() != 1.0f) applyMusicShare();
}

void toggleMusic() {
    musicWanted = !musicWanted;
    applyMusicShare();
}

bool musicOn() { return musicWanted; }

void toggleEffects() { effectsWanted = !effectsWanted; }

bool effectsOn() { return effectsWanted; }

void quietenMusic(bool quiet) {
    if (quiet == musicQuiet) return;
    musicQuiet = quiet;
    applyMusicShare();
}
