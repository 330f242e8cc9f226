#include "audio/mix.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float fullScale = 32767.0f;
constexpr float recoverySeconds = 0.1f;

// The levels setUpMix chose, which a share is taken of.
int musicLevel = mixerMusicVolume;
int effectLevel = mixerEffectVolume;

int shareOf(int level, float share)
{
    return static_cast<int>(std::lround(static_cast<float>(level) * std::clamp(share, 0.0f, 1.0f)));
}

void limitPostMix(void* limiter, Uint8* stream, int length)
{
    int channels = 0;
    Mix_QuerySpec(nullptr, nullptr, &channels);
    if (channels <= 0)
        return;
    const int frames = length / static_cast<int>(sizeof(std::int16_t)) / channels;
    static_cast<Limiter*>(limiter)->process(reinterpret_cast<std::int16_t*>(stream), frames, channels);
}

}

Limiter::Limiter(float gain, float ceiling, int rate)
    : gain(gain), ceiling(ceiling),
      recovery(1.0f - std::exp(-1.0f / (recoverySeconds * static_cast<float>(std::max(rate, 1)))))
{
}

void Limiter::process(std::int16_t* samples, int frames, int channels)
{
    const float limit = ceiling * fullScale;
    for (int f = 0; f < frames; ++f) {
        std::int16_t* frame = samples + static_cast<long>(f) * channels;
        int peak = 0;
        for (int c = 0; c < channels; ++c)
            peak = std::max(peak, std::abs(static_cast<int>(frame[c])));
        envelope += (1.0f - envelope) * recovery;
        const float wanted = static_cast<float>(peak) * gain;
        if (wanted * envelope > limit)
            envelope = limit / wanted;
        const float scale = gain * envelope;
        for (int c = 0; c < channels; ++c) {
            // The envelope keeps |sample x scale| within the limit; the clamp only guards
            // against rounding.
            const float out = std::round(static_cast<float>(frame[c]) * scale);
            frame[c] = static_cast<std::int16_t>(std::clamp(out, -limit, limit));
        }
    }
}

void setUpMix()
{
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels))
        return;
    // The mixer is opened for signed 16-bit samples in the machine's order and keeps to it.
    if (format != AUDIO_S16SYS) {
        musicLevel = std::min(MIX_MAX_VOLUME, static_cast<int>(mixerMusicVolume * mixGain));
        effectLevel = std::min(MIX_MAX_VOLUME, static_cast<int>(mixerEffectVolume * mixGain));
        Mix_VolumeMusic(musicLevel);
        Mix_Volume(-1, effectLevel);
        return;
    }
    musicLevel = mixerMusicVolume;
    effectLevel = mixerEffectVolume;
    Mix_VolumeMusic(musicLevel);
    Mix_Volume(-1, effectLevel);
    // Never freed: the mixer may call it until the device closes, after static clean-up.
    static Limiter* limiter = new Limiter(mixGain, mixCeiling, rate);
    Mix_SetPostMix(limitPostMix, limiter);
}

void setMusicShare(float share)
{
    Mix_VolumeMusic(shareOf(musicLevel, share));
}

void setEffectShare(int channel, float share)
{
    Mix_Volume(channel, shareOf(effectLevel, share));
}
