#pragma once
// The final mix: the levels the mixer sums the voices at, and a limiter that brings the sum
// up to the player's level without ever passing full scale.
#include <cstdint>

// The mixer sums every voice into 16 bits and clamps at full scale, so it works well below
// it: the music, two crashes, the bonus and a menu sound all at their peaks at once come to
// under four fifths of full scale, and even five effects peaking together over the music
// leave it short of clamping. The limiter's gain then brings the music back to within
// 0.6 dB of its own level and the effects to 2.5 dB below theirs: at full level a crash
// alone stood some 4 dB above the music and drowned it.
constexpr int mixerMusicVolume = 30;   // of 128 (SDL_mixer's MIX_MAX_VOLUME)
constexpr int mixerEffectVolume = 24;  // of 128, every effect channel
constexpr float mixGain = 4.0f;
// -1 dBFS: room for the player's own resampling and converter.
constexpr float mixCeiling = 0.891f;

// Multiplies by the gain and keeps every sample within the ceiling: where a peak would
// pass it, the gain gives way at once, for all channels alike, and comes back over about a
// tenth of a second, so quiet passages keep the plain gain and loud ones are not cut flat.
class Limiter {
public:
    Limiter(float gain, float ceiling, int rate);
    // Interleaved 16-bit frames, in place.
    void process(std::int16_t* samples, int frames, int channels);
    // The gain reduction in force, 1 when none.
    float reduction() const { return envelope; }

private:
    float gain;
    float ceiling;
    float recovery;  // per frame, the share of the way back to 1
    float envelope = 1.0f;
};

// Sets the mixer's levels and puts the limiter on its output. Call once the mixer is open
// and its channels are allocated.
void setUpMix();

// A share, 0 to 1, of the level setUpMix gave the music, or one effect channel.
void setMusicShare(float share);
void setEffectShare(int channel, float share);
