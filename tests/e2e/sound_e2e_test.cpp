#include "game_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

void wait(int millis)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
}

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
        std::uintmax_t mixed = 0;
        for (int waited = 0; waited < 20000 && mixed <= twoSeconds; waited += 100) {
            wait(100);
            std::error_code error;
            mixed = std::filesystem::file_size(dir + "/out.raw", error);
        }
        EXPECT_GT(mixed, twoSeconds) << "two seconds mixed within 20 s";
        game.key("Escape");
        EXPECT_EQ(game.waitForExit(10000), 0) << "the game to exit at Escape";
        EXPECT_EQ(game.output(), "");
    }
    std::string raw = readFile(dir + "/out.raw");
    ASSERT_GT(raw.size(), twoSeconds);
    EXPECT_GT(rms(raw), 0.02) << "the music is playing";
}

TEST(Sound, NoSoundFilesNoTrouble)
{
    GameProcess::Options options;
    options.withSound = false;
    options.env = {{"SDL_AUDIODRIVER", "dummy"}};
    GameProcess game(options);
    ASSERT_TRUE(game.waitForWindow()) << game.startReport();
    wait(1000);
    ASSERT_TRUE(game.running());
    game.key("Down");
    game.key("Up");
    wait(200);
    game.key("Escape");
    EXPECT_EQ(game.waitForExit(10000), 0) << "the game to exit at Escape";
    EXPECT_EQ(game.output(), "");
}

}
