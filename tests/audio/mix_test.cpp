// The final mix: the limiter on its own, and the levels on the shipped sounds, with the
// worst overlap the game makes summed from the decoded files.
#include "audio/mix.h"
#include "audio/sound.h"

#include "test_files.h"

#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int rate = 44100;
constexpr int fullScale = 32767;
const int ceilingSample = static_cast<int>(mixCeiling * fullScale);

using Samples = std::vector<std::int16_t>;

// Interleaved stereo: a sine on both channels, or on the left alone.
Samples sine(double seconds, double amplitude, bool rightToo = true)
{
    Samples s;
    const int frames = static_cast<int>(seconds * rate);
    for (int f = 0; f < frames; ++f) {
        const auto v = static_cast<std::int16_t>(std::lround(amplitude * fullScale * std::sin(f * 2 * M_PI * 441.0 / rate)));
        s.push_back(v);
        s.push_back(rightToo ? v : static_cast<std::int16_t>(0));
    }
    return s;
}

Samples limited(Samples s, float gain = mixGain)
{
    Limiter limiter(gain, mixCeiling, rate);
    // In the mixer's pieces of 1024 frames, as the post-mix sees them.
    for (std::size_t at = 0; at < s.size(); at += 2048)
        limiter.process(s.data() + at, static_cast<int>(std::min<std::size_t>(2048, s.size() - at) / 2), 2);
    return s;
}

int peakOf(const Samples& s, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    int peak = 0;
    for (std::size_t i = from; i < std::min(to, s.size()); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    return peak;
}

TEST(Limiter, BelowTheCeilingItOnlyMultipliesByTheGain)
{
    const double quiet = 0.8 * mixCeiling / mixGain;
    Samples in = sine(0.5, quiet), out = limited(in);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out[i], in[i] * mixGain, 1.0) << "sample " << i;
}

TEST(Limiter, NothingPassesTheCeilingWhateverComesIn)
{
    struct Case {
        const char* what;
        Samples in;
    };
    Samples square(rate, fullScale);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 200) % 2 ? -32768 : 32767;
    Samples burst = sine(0.3, 0.05);
    Samples loud = sine(0.05, 1.0);
    burst.insert(burst.begin() + 4000, loud.begin(), loud.end());
    for (const Case& c : {Case{"full-scale square", square}, Case{"full-scale sine", sine(1.0, 1.0)},
             Case{"a burst in a quiet passage", burst}, Case{"the left channel alone", sine(1.0, 1.0, false)}}) {
        Samples out = limited(c.in);
        EXPECT_LE(peakOf(out), ceilingSample) << c.what;
    }
}

TEST(Limiter, GivesWayForBothChannelsAlikeAndComesBackWithinHalfASecond)
{
    // A full-scale left channel over a quiet right one, then the quiet sine alone.
    const double quiet = 0.5 * mixCeiling / mixGain;
    Samples in = sine(0.2, quiet);
    for (std::size_t i = 0; i < in.size(); i += 2)
        in[i] = static_cast<std::int16_t>(i % 4 ? -32768 : 32767);
    Samples after = sine(1.0, quiet);
    in.insert(in.end(), after.begin(), after.end());
    Samples out = limited(in);

    const std::size_t loudEnd = static_cast<std::size_t>(0.2 * rate) * 2;
    const int rightIn = peakOf(sine(0.2, quiet)), rightOut = [&] {
        int p = 0;
        for (std::size_t i = 1; i < loudEnd; i += 2)
            p = std::max(p, std::abs(static_cast<int>(out[i])));
        return p;
    }();
    EXPECT_LT(rightOut, rightIn * mixGain / 3) << "the quiet channel is turned down with the loud one";
    const std::size_t halfSecondOn = loudEnd + static_cast<std::size_t>(0.5 * rate) * 2;
    EXPECT_NEAR(peakOf(out, halfSecondOn), peakOf(in, halfSecondOn) * mixGain, 0.02 * peakOf(in, halfSecondOn) * mixGain)
        << "the plain gain again";
}

std::string shipped(const char* path) { return std::string(LOFTLINE_TEST_ROOT) + "/" + path; }

// The music as the mixer makes it, before the limiter: rendered by a child on SDL's disk
// driver as fast as it can go, into a file.
Samples musicBeforeTheLimiter(const std::string& file)
{
    pid_t child = fork();
    if (child == 0) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        if (chdir(LOFTLINE_TEST_ROOT) != 0)
            _exit(2);
        initSound();
        Mix_SetPostMix(nullptr, nullptr);
        startMusic();
        for (int i = 0; i < 600 && Mix_PlayingMusic(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        _exit(Mix_PlayingMusic() ? 3 : 0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the music played to its end";
    const std::string raw = readFile(file);
    Samples s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    return s;
}

// A shipped effect decoded to the mixer's format, at the effect channels' volume.
Samples effectAtItsVolume(const char* path)
{
    Mix_Chunk* chunk = Mix_LoadWAV(shipped(path).c_str());
    EXPECT_NE(chunk, nullptr) << path;
    if (!chunk)
        return {};
    Samples s(chunk->alen / 2);
    std::memcpy(s.data(), chunk->abuf, s.size() * 2);
    Mix_FreeChunk(chunk);
    for (auto& v : s)
        v = static_cast<std::int16_t>(v * mixerEffectVolume / MIX_MAX_VOLUME);
    return s;
}

TEST(MixLevels, TheWorstOverlapNeverClampsInTheMixerNorClipsAfterTheLimiter)
{
    Samples music;
    {
        const TemporaryFolder dir;
        ASSERT_FALSE(dir.path.empty());
        music = musicBeforeTheLimiter(dir.path + "/music.raw");
    }
    ASSERT_GT(music.size(), std::size_t(60 * rate * 2)) << "a minute of music or more";

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(Mix_OpenAudio(rate, AUDIO_S16SYS, 2, 1024), 0);
    Samples crash = effectAtItsVolume(crashSound), bonus = effectAtItsVolume(bonusSound);
    Samples menuGo = effectAtItsVolume(menuGoSound), menuSelect = effectAtItsVolume(menuSelectSound);
    Mix_CloseAudio();
    const Samples* menu = peakOf(menuGo) > peakOf(menuSelect) ? &menuGo : &menuSelect;

    // The mixer adds voice after voice and clamps at full scale: with every peak stacked,
    // the sum must still fall short of it.
    const int stacked = peakOf(music) + 2 * peakOf(crash) + peakOf(bonus) + peakOf(*menu);
    EXPECT_LT(stacked, fullScale) << "music " << peakOf(music) << ", crash " << peakOf(crash) << ", bonus "
                                  << peakOf(bonus) << ", menu " << peakOf(*menu);

    // The same overlap as it would sound: every effect's peak, of the same sign, on the
    // music's loudest sample, through the limiter.
    const auto loudest = std::max_element(music.begin(), music.end(),
        [](std::int16_t a, std::int16_t b) { return std::abs(int(a)) < std::abs(int(b)); });
    const std::size_t at = static_cast<std::size_t>(loudest - music.begin()) & ~std::size_t(1);
    const int sign = *loudest < 0 ? -1 : 1;
    const std::size_t half = std::size_t(rate) * 2;  // a second either side, whole frames
    const std::size_t from = at > half ? at - half : 0;
    Samples mix(music.begin() + from, music.begin() + std::min(music.size(), at + half));
    for (const Samples* effect : std::initializer_list<const Samples*>{&crash, &crash, &bonus, menu}) {
        const auto peak = std::max_element(effect->begin(), effect->end(),
            [&](std::int16_t a, std::int16_t b) { return a * sign < b * sign; });
        const std::size_t peakAt = static_cast<std::size_t>(peak - effect->begin()) & ~std::size_t(1);
        for (std::size_t i = 0; i < effect->size(); ++i) {
            const long target = long(at - from) + long(i) - long(peakAt);
            if (target < 0 || target >= long(mix.size()))
                continue;
            const int sum = mix[target] + (*effect)[i];
            mix[target] = static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
        }
    }
    Samples out = limited(mix);
    const long clipped = std::count_if(out.begin(), out.end(), [](std::int16_t v) { return v >= 32767 || v <= -32768; });
    EXPECT_EQ(clipped, 0);
    EXPECT_LE(peakOf(out), ceilingSample);
    EXPECT_GT(peakOf(out), ceilingSample * 9 / 10) << "the worst overlap is what the limiter is there for";
}

}
