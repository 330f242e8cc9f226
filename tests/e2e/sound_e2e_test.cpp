// The real game's sound on SDL's drivers: the music reaching the output, and a game without
// its sound files playing on without them.
#include "e2e_steps.h"
#include "game_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace {

TEST(Sound, MusicReachesTheOutput)
{
    const TemporaryFolder folder;  // removed on every way out
    const std::string& dir = folder.path;
    GameProcess::Options options;
    options.workingDir = dir;
    options.env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", dir + "/out.raw"}};
    // Two seconds of 16-bit stereo at 44.1 kHz.
    const std::uintmax_t twoSeconds = 2u * 44100 * 2 * 2;
    {
        GameProcess game(options);
        ASSERT_TRUE(game.waitForWindow()) << game.startReport();
        // The disk driver writes as fast as a sound card would play, or slower on a busy
        // machine: wait for the sound itself rather than for a time.
        auto mixed = [&] {
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(dir + "/out.raw", error);
            return error ? 0 : size;
        };
        EXPECT_TRUE(waitFor([&] { return mixed() > twoSeconds; }, std::chrono::seconds(20)))
            << "two seconds mixed within 20 s, " << mixed() << " bytes";
        quitWithEscape(game);
    }
    std::string raw = readFile(dir + "/out.raw");
    ASSERT_GT(raw.size(), twoSeconds);
    EXPECT_GT(rms(raw), 0.02) << "the music is playing";
}

// The menu's keys, which play effects, with none to play.
TEST(Sound, NoSoundFilesNoTrouble)
{
    GameProcess::Options options;
    options.withSound = false;
    options.env = {{"SDL_AUDIODRIVER", "dummy"}};
    GameProcess game(options);
    ASSERT_TRUE(game.waitForWindow()) << game.startReport();
    ASSERT_TRUE(game.waitForTicks(60));
    ASSERT_TRUE(game.running());
    ASSERT_TRUE(game.pressRead("Down"));
    const std::optional<std::size_t> up = game.pressRead("Up");
    ASSERT_TRUE(up);
    ASSERT_TRUE(game.waitForSteps([&](const GameSteps& s) { return bool(s.tickAfter(*up, 12)); }));
    ASSERT_TRUE(game.running());
    quitWithEscape(game);
}

}
