// What the player hears: the real game recorded through SDL's disk driver while a scripted
// session plays with real keys (title menu, a run with ramps, the table, the menu).
#include "game_process.h"
#include "mix_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// On the fast clock: the disk driver paces itself with SDL's delays, which the fast clock
// shortens too, so the recording holds the session's game time in less wall time.
TEST(MixSession, NotOneSampleOfTheSessionClips)
{
    Session session = recordSession("", fastClockRate);
    SCOPED_TRACE("the game's log:\n" + session.output);
    ASSERT_FALSE(session.raw.empty()) << "nothing was recorded";
    EXPECT_TRUE(session.reachedTable) << session.awaited;
    EXPECT_TRUE(session.saved) << "the spelled initials saved at Enter; the file holds\n" << session.scores;
    EXPECT_EQ(session.output, "");
    const MixFigures whole = measureMix(session.raw);
    // The recording kept step with the game's clock, so what overlaps in it overlapped in the game.
    EXPECT_GT(session.tableAt - session.runStart, 0.8 * session.runGameTime)
        << "seconds recorded of the run's " << session.runGameTime << " s";
    // All of it, up to the game-over menu some seconds after the table.
    EXPECT_GT(whole.seconds, session.tableAt + 4.0);
    EXPECT_EQ(whole.clipped, 0) << "peak " << whole.peakDb << " dBFS, loudest second at " << whole.loudestAt << " s";
    EXPECT_LT(whole.peakDb, -0.5);
    // The effects came through: with them the run peaks higher than the music alone does.
    EXPECT_GT(measureMix(slice(session.raw, session.runStart, session.tableAt)).peakDb, -3.5)
        << "the run from " << session.runStart << " s to " << session.tableAt << " s of the recording";
}

// On the real clock, as a player hears it: the game and the disk driver unshimmed.
TEST(MixSession, TheMusicIsHeard)
{
    const MixFigures music = measureMix(recordMusicAlone(10.0));
    EXPECT_GT(music.seconds, 8.0);
    EXPECT_GT(music.rmsDb, -40.0) << "the music's first seconds";
    EXPECT_EQ(music.clipped, 0);
}

// m takes the music away and brings it back, s the effects, each leaving the other part
// alone; measured on the recording at the places where it stood when each key was pressed.
TEST(MixKeys, MAndSEachSilenceTheirOwnPart)
{
    using namespace std::chrono_literals;
    const TemporaryFolder folder;  // removed on every way out
    const std::string& dir = folder.path;
    const std::string out = dir + "/out.raw";
    GameProcess::Options options;
    options.workingDir = dir;
    options.env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", out}};
    // The keys' answers are measured on the recording, which runs as fast as the game's clock.
    useFastClock(options);
    auto recorded = [&] { return recordedSeconds(out); };
    auto recordFor = [&](double seconds) {
        const double until = recorded() + seconds;
        return waitFor([&] { return recorded() >= until; }, 30s);
    };
    std::string raw;
    double musicUntil, effectsOff, silentUntil, effectsOn, effectsUntil, musicOn, musicBackUntil;
    {
        GameProcess game(options);
        ASSERT_TRUE(game.waitForWindow()) << game.startReport();
        ASSERT_TRUE(recordFor(3.0));
        musicUntil = recorded();
        game.key("m");
        game.key("s");
        effectsOff = recorded();
        ASSERT_TRUE(recordFor(3.0));
        silentUntil = recorded();
        game.key("s");
        effectsOn = recorded();
        // Menu moves, each with its sound.
        for (const char* key : {"Down", "Up", "Down", "Up"}) {
            game.key(key);
            std::this_thread::sleep_for(300ms / fastClockRate);
        }
        effectsUntil = recorded();
        game.key("m");
        musicOn = recorded();
        ASSERT_TRUE(recordFor(3.0));
        musicBackUntil = recorded();
        game.key("Escape");
        EXPECT_EQ(game.waitForExit(10000), 0);
        EXPECT_EQ(game.output(), "");
    }
    raw = readFile(out);

    EXPECT_GT(measureMix(slice(raw, 1.0, musicUntil)).rmsDb, -45.0) << "the music before m";
    // An effect started just before s plays out: none of them lasts a second and a half.
    const MixFigures silent = measureMix(slice(raw, effectsOff + 1.5, silentUntil));
    EXPECT_GT(silent.seconds, 1.0);
    EXPECT_LT(silent.peakDb, -90.0) << "neither music nor effects after m and s";
    EXPECT_GT(measureMix(slice(raw, effectsOn, effectsUntil + 0.2)).peakDb, -40.0)
        << "the menu's sounds with the music off";
    EXPECT_GT(measureMix(slice(raw, musicOn + 0.5, musicBackUntil)).rmsDb, -45.0) << "the music after m again";
}

}
