#pragma once
#include <cstddef>
#include <cstdint>

// The sound library under the bank: the eight operations it needs and nothing more.
// One real implementation (SDL2_mixer) and a seam where a test puts its own in place.
struct LayerSound;        // a decoded sample or an open stream, owned by the layer
using LayerChannel = int; // a voice the layer started; -1 for none

// The interface version the bank is written for.
constexpr std::uint32_t soundLayerVersion = 0x00043402;

class SoundLayer {
public:
    virtual ~SoundLayer() = default;
    virtual bool createSystem() = 0;
    virtual bool getVersion(std::uint32_t* version) = 0;
    virtual bool init(int channels) = 0;
    // Decodes WAV or MP3 bytes; the layer keeps its own copy, so the caller may free them.
    virtual bool createSample(const void* bytes, std::size_t length, LayerSound** sample) = 0;
    virtual bool setOneShot(LayerSound* sample) = 0;
    // Opens an Impulse Tracker module that is read from the file while it plays.
    virtual bool createStream(const char* path, LayerSound** stream) = 0;
    // Starts the sound unpaused on a free channel.
    virtual bool play(LayerSound* sound, LayerChannel* channel) = 0;
    // 0 is the most important; the layer never steals a voice from a more important one.
    virtual bool setPriority(LayerChannel channel, int priority) = 0;
};

SoundLayer& soundLayer();
// Tests put a double in place; nullptr restores the real layer.
void useSoundLayer(SoundLayer* layer);
