// What the player hears: the real game recorded through SDL's disk driver while a scripted
// session plays with real keys (title menu, a run with ramps, the table, the menu).
#include "mix_session.h"

#include <gtest/gtest.h>

namespace {

TEST(MixSession, NotOneSampleOfTheSessionClips)
{
    Session session = recordSession();
    ASSERT_FALSE(session.raw.empty()) << "nothing was recorded\n" << session.output;
    EXPECT_TRUE(session.reachedTable) << session.awaited;
    EXPECT_TRUE(session.saved) << "the spelled initials saved at Enter";
    EXPECT_EQ(session.output, "");
    const MixFigures whole = measureMix(session.raw);
    // All of it, up to the game-over menu some seconds after the table.
    EXPECT_GT(whole.seconds, session.tableAt + 4.0);
    EXPECT_EQ(whole.clipped, 0) << "peak " << whole.peakDb << " dBFS, loudest second at " << whole.loudestAt << " s";
    EXPECT_LT(whole.peakDb, -0.5);
    // The effects came through: with them the run peaks higher than the music alone does.
    EXPECT_GT(measureMix(slice(session.raw, session.runStart, session.tableAt)).peakDb, -3.5);
}

TEST(MixSession, TheMusicIsHeard)
{
    const MixFigures music = measureMix(recordMusicAlone(10.0));
    EXPECT_GT(music.seconds, 8.0);
    EXPECT_GT(music.rmsDb, -40.0) << "the music's first seconds";
    EXPECT_EQ(music.clipped, 0);
}

}
