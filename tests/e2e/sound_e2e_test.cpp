#include "game_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

void wait(int millis)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
}

TEST(Sound, MusicReachesTheOutput)
{
    std::string dir = makeTempDir();
    GameProcess::Options options;
    options.workingDir = dir;
    options.env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", dir + "/out.raw"}};
    {
        GameProcess game(options);
        ASSERT_TRUE(game.waitForWindow()) << game.output();
        wait(2500);
        game.key("Escape");
        EXPECT_EQ(game.waitForExit(2000), 0);
        EXPECT_EQ(game.output(), "");
    }
    std::string raw = readFile(dir + "/out.raw");
    EXPECT_GT(raw.size(), 44100u * 2 * 2) << "at least a second was mixed";
    EXPECT_GT(rms(raw), 0.02) << "the music is playing";
    removeTree(dir);
}

TEST(Sound, NoSoundFilesNoTrouble)
{
    GameProcess::Options options;
    options.withSound = false;
    options.env = {{"SDL_AUDIODRIVER", "dummy"}};
    GameProcess game(options);
    ASSERT_TRUE(game.waitForWindow()) << game.output();
    wait(1000);
    ASSERT_TRUE(game.running());
    game.key("Down");
    game.key("Up");
    wait(200);
    game.key("Escape");
    EXPECT_EQ(game.waitForExit(1000), 0);
    EXPECT_EQ(game.output(), "");
}

}
