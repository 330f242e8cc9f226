#pragma once
#include <cstddef>
#include <cstdint>

// The sound library under the bank: the nine operations it needs and nothing more.
// One real implementation (SDL2_mixer) and a seam where a test puts its own in place.
// Every operation answers whether it succeeded; outputs are written only on success.
struct LayerSound;        // a decoded sample or an open stream, owned by the layer for good
using LayerChannel = int; // a voice the layer started; -1 for none

// The interface version the bank is written for.
constexpr std::uint32_t soundLayerVersion = 0x00043402;

class SoundLayer {
public:
    virtual ~SoundLayer() = default;
    virtual bool createSystem() = 0;
    virtual bool getVersion(std::uint32_t* version) = 0;
    // Opens the output with this many effect channels; the music plays apart from them.
    virtual bool init(int channels) = 0;
    // Decodes WAV or MP3 bytes; the layer keeps its own copy, so the caller may free them.
    // Fails until init has succeeded.
    virtual bool createSample(const void* bytes, std::size_t length, LayerSound** sample) = 0;
    // Plays the sample once per start, no loop.
    virtual bool setOneShot(LayerSound* sample) = 0;
    // Opens an Impulse Tracker module that is read from the file while it plays.
    virtual bool createStream(const char* path, LayerSound** stream) = 0;
    // Starts the sound unpaused: a sample on a free effect channel (when none is free, the
    // least important, oldest effect gives way), a stream on the music's own channel.
    virtual bool play(LayerSound* sound, LayerChannel* channel) = 0;
    // 0 is the most important, 256 the least, 128 for a new voice; the layer never steals a
    // voice from one more important than a new voice.
    virtual bool setPriority(LayerChannel channel, int priority) = 0;
    // The voice's loudness, 0 (silent, still playing) to 1 (its full level in the mix).
    virtual bool setVolume(LayerChannel channel, float volume) = 0;
};

SoundLayer& soundLayer();
// Tests put a double in place; nullptr restores the real layer.
void useSoundLayer(SoundLayer* layer);
