// Placeholder until the SDL2_mixer layer lands: a layer that refuses to start.
#include "audio/sound_layer.h"

namespace {
class NoLayer : public SoundLayer {
public:
    bool createSystem() override { return false; }
    bool getVersion(std::uint32_t*) override { return false; }
    bool init(int) override { return false; }
    bool createSample(const void*, std::size_t, LayerSound**) override { return false; }
    bool setOneShot(LayerSound*) override { return false; }
    bool createStream(const char*, LayerSound**) override { return false; }
    bool play(LayerSound*, LayerChannel*) override { return false; }
    bool setPriority(LayerChannel, int) override { return false; }
};
NoLayer noLayer;
SoundLayer* current = &noLayer;
}

SoundLayer& soundLayer() { return *current; }
void useSoundLayer(SoundLayer* layer) { current = layer ? layer : &noLayer; }
