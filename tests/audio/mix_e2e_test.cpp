// What the player hears: the real game recorded through SDL's disk driver while a scripted
// session plays with real keys (title menu, a run with ramps, the table, the menu).
#include "game_process.h"
#include "mix_session.h"

#include <gtest/gtest.h>

#include <chrono>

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

// On the real clock, as a player hears it: the game and the disk driver unshimmed. Ten
// seconds of the recording from the music's first note.
TEST(MixSession, TheMusicIsHeard)
{
    const std::string raw = recordMusicAlone(10.0);
    const double start = musicStart(raw);
    ASSERT_GE(start, 0.0) << "no audible sample in " << measureMix(raw).seconds << " s recorded";
    const MixFigures music = measureMix(slice(raw, start, start + 10.0));
    EXPECT_GT(music.seconds, 9.9);
    EXPECT_GT(music.rmsDb, -40.0) << "the music's first seconds";
    EXPECT_EQ(music.clipped, 0);
}

// m takes the music away and brings it back, s the effects, each leaving the other part
// alone; measured on the recording from the places where it stood when the game had read
// each key, over spans of the recording itself, which holds the game's clock however slowly
// a busy machine lets it be written.
TEST(MixKeys, MAndSEachSilenceTheirOwnPart)
{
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
        return waitFor([&] { return recorded() >= until; }, std::chrono::seconds(60));
    };
    std::string raw;
    double musicUntil, effectsOff, silentUntil, effectsOn, effectsUntil, musicOn, musicBackUntil;
    {
        GameProcess game(options);
        ASSERT_TRUE(game.waitForWindow()) << game.startReport();
        // Where the recording stands once the game has read the key: the key's answer comes
        // in the mixer's next buffer at the latest, a few hundredths of a second on.
        auto readAt = [&](const std::string& key) {
            EXPECT_TRUE(game.pressRead(key)) << key << " read by the game";
            return recorded();
        };
        ASSERT_TRUE(recordFor(3.0));
        musicUntil = recorded();
        readAt("m");
        effectsOff = readAt("s");
        ASSERT_TRUE(recordFor(3.0));
        silentUntil = recorded();
        effectsOn = readAt("s");
        // Menu moves, each with its sound, a few ticks apart.
        for (const char* key : {"Down", "Up", "Down", "Up"}) {
            readAt(key);
            game.waitForTicks(10);
        }
        // The last move's sound is in the recording once it has grown past it.
        ASSERT_TRUE(recordFor(0.3));
        effectsUntil = recorded();
        musicOn = readAt("m");
        ASSERT_TRUE(recordFor(3.0));
        musicBackUntil = recorded();
        game.press("Escape");
        EXPECT_EQ(game.waitForExit(10000), 0);
        EXPECT_EQ(game.output(), "");
    }
    raw = readFile(out);

    EXPECT_GT(measureMix(slice(raw, 1.0, musicUntil)).rmsDb, -45.0) << "the music before m";
    // An effect started just before s plays out: none of them lasts a second and a half.
    const MixFigures silent = measureMix(slice(raw, effectsOff + 1.5, silentUntil));
    EXPECT_GT(silent.seconds, 1.0);
    EXPECT_LT(silent.peakDb, -90.0) << "neither music nor effects after m and s";
    EXPECT_GT(measureMix(slice(raw, effectsOn, effectsUntil)).peakDb, -40.0)
        << "the menu's sounds with the music off";
    EXPECT_GT(measureMix(slice(raw, musicOn + 0.5, musicBackUntil)).rmsDb, -45.0) << "the music after m again";
}

}
