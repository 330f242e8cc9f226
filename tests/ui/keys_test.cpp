// Every key in every mode, walked as a table, on a real run in the physics world.
#include "controls_fixture.h"

#include "app/window_mode.h"
#include "audio/sound.h"
#include "game/state.h"
#include "platform/clock.h"
#include "render/frame.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "world/ball.h"
#include "world/ramp.h"

#include <GL/freeglut.h>

#include <functional>

namespace {

// Escape has no row in the key table because it ends the process; its presses run inside
// EXPECT_EXIT instead.
constexpr unsigned char escapeKey = 27;

using Keys = ControlsTest;

using Effect = std::function<void(Observed&)>;

// The code alone does not tell the key, since GLUT numbers special keys apart from characters:
// GLUT_KEY_UP is 101, which is also 'e'. The special flag says which handler gets the code.
struct Key {
    const char* name;
    bool special;
    int code;
};

const Key tKey{"t", false, 't'};
const Key capitalT{"T", false, 'T'};
const Key enterKey{"Enter", false, 13};
// Kept apart from Enter because the two differ: both switch the camera in a run, but a line feed
// does nothing in the menus or the table.
const Key lineFeed{"line feed", false, 10};
const Key space{"space", false, 32};
const Key letterA{"a", false, 'a'};
const Key up{"Up", true, GLUT_KEY_UP};
const Key down{"Down", true, GLUT_KEY_DOWN};
const Key left{"Left", true, GLUT_KEY_LEFT};
const Key right{"Right", true, GLUT_KEY_RIGHT};
const Key f1{"F1", true, GLUT_KEY_F1};
const Key home{"Home", true, GLUT_KEY_HOME};
const Key pKey{"p", false, 'p'};
const Key capitalP{"P", false, 'P'};
const Key mKey{"m", false, 'm'};
const Key sKey{"s", false, 's'};
const Key f11{"F11", true, GLUT_KEY_F11};

// The cast loses nothing, as the ordinary keys here have codes below 256. The pointer position is
// passed as 0, 0.
void press(const Key& key)
{
    if (key.special)
        handleSpecialKey(key.code, 0, 0);
    else
        handleKey(static_cast<unsigned char>(key.code), 0, 0);
}

// An effect turns the state seen before a press into the state wanted after it. A field it does
// not touch must stay as it was, so this one demands that the key changes nothing observed.
const Effect nothing = [](Observed&) {};
const Effect toggleDetail = [](Observed& o) { o.detail = !o.detail; };
const Effect toggleCamera = [](Observed& o) { o.chase = !o.chase; };
const Effect togglePaused = [](Observed& o) { o.paused = !o.paused; };
const Effect toggleMusicOn = [](Observed& o) { o.music = !o.music; };
const Effect toggleEffectsOn = [](Observed& o) { o.effects = !o.effects; };
const Effect toggleWindow = [](Observed& o) { o.fullScreen = !o.fullScreen; };

// One row of the walk: the mode to enter, the key to press, and how the observed state must differ
// afterwards.
struct KeyCase {
    GameMode mode;
    Key key;
    Effect effect;
    bool paused = false;  // a run paused before the key
};

std::vector<KeyCase> keyTable()
{
    // The aim starts at distance 150 and height 10.0, set in SetUp. Up therefore gives 10.5 and
    // Down 9.0, as raising goes by half a unit and lowering by a whole one; Left gives 140 and
    // Right 160.
    std::vector<KeyCase> table = {
        {Playing, tKey, toggleDetail},
        {Playing, capitalT, nothing},
        {Playing, enterKey, toggleCamera},
        {Playing, lineFeed, toggleCamera},
        {Playing, space, [](Observed& o) {
             o.aiming = false;
             o.rampPlaced = true;
             o.sounds.push_back(menuGoSound);
         }},
        {Playing, letterA, nothing},
        {Playing, up, [](Observed& o) { o.height += 0.5f; }},
        {Playing, down, [](Observed& o) { o.height -= 1.0f; }},
        {Playing, left, [](Observed& o) { o.distance -= 10; }},
        {Playing, right, [](Observed& o) { o.distance += 10; }},
        {Playing, f1, nothing},
        {Playing, home, nothing},

        {HighScores, tKey, toggleDetail},
        {HighScores, capitalT, nothing},
        {HighScores, enterKey, [](Observed& o) {
             // Enter leaves the table and starts the save; observe waits for that save before it
             // looks for the file, so the flag is reliably set.
             o.mode = GameOverMenu;
             o.saved = true;
             o.sounds.push_back(menuGoSound);
         }},
        {HighScores, lineFeed, nothing},
        {HighScores, space, nothing},
        {HighScores, letterA, nothing},
        {HighScores, up, [](Observed& o) {
             // The entry starts as "BBB" with the cursor on the middle letter, so Up steps that
             // letter back to A and Down steps it on to C.
             o.entry = "BAB";
             o.sounds.push_back(menuSelectSound);
         }},
        {HighScores, down, [](Observed& o) {
             o.entry = "BCB";
             o.sounds.push_back(menuSelectSound);
         }},
        {HighScores, left, [](Observed& o) {
             // The cursor starts at 1, which leaves room to move either way: Left takes it to 0
             // and Right to 2.
             o.cursor = 0;
             o.sounds.push_back(menuSelectSound);
         }},
        {HighScores, right, [](Observed& o) {
             o.cursor = 2;
             o.sounds.push_back(menuSelectSound);
         }},
        {HighScores, f1, nothing},
        {HighScores, home, nothing},

        // A paused run answers only the keys that work everywhere, and p.
        {Playing, pKey, togglePaused, true},
        {Playing, tKey, toggleDetail, true},
        {Playing, enterKey, nothing, true},
        {Playing, lineFeed, nothing, true},
        {Playing, space, nothing, true},
        {Playing, up, nothing, true},
        {Playing, down, nothing, true},
        {Playing, left, nothing, true},
        {Playing, right, nothing, true},
        {Playing, capitalP, nothing, true},
    };
    // In every mode, a paused run too: p pauses only a run, m, s and F11 work everywhere.
    for (GameMode mode : {Playing, TitleMenu, GameOverMenu, HighScores}) {
        // These rows leave the paused flag at false; p toggles the pause in Playing and must
        // change nothing in the other three modes.
        std::vector<KeyCase> rows = {
            {mode, pKey, mode == Playing ? togglePaused : nothing},
            {mode, capitalP, nothing},
            {mode, mKey, toggleMusicOn},
            {mode, sKey, toggleEffectsOn},
            {mode, f11, toggleWindow},
        };
        table.insert(table.end(), rows.begin(), rows.end());
    }
    for (const Key& key : {mKey, sKey, f11}) {
        // Comparing codes is enough to tell these three keys apart: the code of F11 is neither 'm'
        // nor 's'.
        const Effect effect = key.code == 'm' ? toggleMusicOn : key.code == 's' ? toggleEffectsOn : toggleWindow;
        table.push_back({Playing, key, effect, true});
    }
    // Both menus take the same keys; "Play" is selected.
    for (GameMode menu : {TitleMenu, GameOverMenu}) {
        std::vector<KeyCase> rows = {
            {menu, tKey, toggleDetail},
            {menu, capitalT, nothing},
            {menu, enterKey, [](Observed& o) {
                 // Enter on the first item starts a run, so the time left goes from the 77 that
                 // enter set to a full 1200.
                 o.mode = Playing;
                 o.timeLeft = 1200;
                 o.sounds.push_back(menuGoSound);
             }},
            {menu, lineFeed, nothing},
            {menu, space, nothing},
            {menu, letterA, nothing},
            {menu, up, [](Observed& o) {
                 // The selection starts at 0, so Up wraps to the last item, 2, while Down goes to
                 // 1.
                 o.selection = 2;
                 o.sounds.push_back(menuSelectSound);
             }},
            {menu, down, [](Observed& o) {
                 o.selection = 1;
                 o.sounds.push_back(menuSelectSound);
             }},
            {menu, left, nothing},
            {menu, right, nothing},
            {menu, f1, nothing},
            {menu, home, nothing},
        };
        table.insert(table.end(), rows.begin(), rows.end());
    }
    return table;
}

TEST_F(Keys, EveryKeyInEveryModeDoesWhatTheTableSays)
{
    for (const KeyCase& c : keyTable()) {
        SCOPED_TRACE(std::string(modeName(c.mode)) + (c.paused ? " paused, " : ", ") + c.key.name);
        // The whole table runs in one test, so each row needs a fresh start. Tearing down first
        // ends the previous SetUp, the framework's own for the first row, and the framework's
        // final TearDown pairs with the last one here.
        TearDown();
        SetUp();
        enter(c.mode, c.paused);
        // Were the run not in the state the row asks for, a row that expects no change could pass
        // for the wrong reason.
        ASSERT_EQ(isPaused(), c.paused);
        // Taken after enter and before the press, so that the effect is applied to what really was
        // there.
        Observed want = observe();
        c.effect(want);

        press(c.key);

        expectSame(observe(), want);
    }
}

TEST_F(Keys, EscapeQuitsAtOnceInEveryMode)
{
    for (GameMode mode : {Playing, TitleMenu, GameOverMenu, HighScores}) {
        SCOPED_TRACE(modeName(mode));
        enter(mode);
        // The key is pressed in a child process, which exits; the test process itself goes on to
        // the next mode.
        EXPECT_EXIT(handleKey(escapeKey, 0, 0), ::testing::ExitedWithCode(0), "");
    }
    enter(Playing, true);
    ASSERT_TRUE(isPaused());
    EXPECT_EXIT(handleKey(escapeKey, 0, 0), ::testing::ExitedWithCode(0), "") << "paused";
    // Nothing is saved on the way out, not even an entry being spelled.
    EXPECT_FALSE(std::filesystem::exists("data/scores.dat"));
}

TEST_F(Keys, QuitEndsTheProcessFromBothMenus)
{
    for (GameMode menu : {TitleMenu, GameOverMenu}) {
        SCOPED_TRACE(modeName(menu));
        enter(menu);
        // Set anew for each menu, since enter does not touch the selection and the previous round
        // left it at 2. Up then wraps from 0 to the item that quits.
        menuSelection = 0;
        handleSpecialKey(GLUT_KEY_UP, 0, 0);
        ASSERT_EQ(menuSelection, 2);
        EXPECT_EXIT(handleKey(enterKey.code, 0, 0), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(Keys, TheSelectionWrapsBothWays)
{
    enter(TitleMenu);
    // With three items, four presses from 0 pass the end once: 1, 2, 0, 1.
    const std::int32_t downs[] = {1, 2, 0, 1};
    for (std::int32_t want : downs) {
        handleSpecialKey(GLUT_KEY_DOWN, 0, 0);
        EXPECT_EQ(menuSelection, want);
    }
    // Goes on from 1, where the presses of Down ended, and wraps from 0 to 2 on the second press.
    const std::int32_t ups[] = {0, 2, 1, 0};
    for (std::int32_t want : ups) {
        handleSpecialKey(GLUT_KEY_UP, 0, 0);
        EXPECT_EQ(menuSelection, want);
    }
    EXPECT_EQ(played(), std::vector<std::string>(8, menuSelectSound));
}

TEST_F(Keys, AimingStopsAtItsBounds)
{
    struct Case {
        Key key;
        std::int32_t distance;
        float height;
    };
    // Forty presses overshoot each bound. From 10.0, Up needs 21 steps of 0.5 to reach 20.5 and
    // Down 9 steps of 1.0 to reach 1.0; from 150, Left needs 15 steps of 10 and Right 3.
    const Case cases[] = {
        {up, 150, 20.5f},
        {down, 150, 1.0f},
        {left, 0, 10.0f},
        {right, 180, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.name);
        rampDistance = 150;
        rampHeight = 10.0f;
        enter(Playing);
        for (int i = 0; i < 40; ++i)
            press(c.key);
        EXPECT_EQ(rampDistance, c.distance);
        EXPECT_EQ(rampHeight, c.height);
        EXPECT_TRUE(played().empty());
    }
    // A step that would pass the bound is refused, not cut short: 2.5 goes to 1.5, and the next
    // step would give 0.5, so the height stays at 1.5 and does not become 1.0.
    rampHeight = 2.5f;
    for (int i = 0; i < 5; ++i)
        press(down);
    EXPECT_EQ(rampHeight, 1.5f);
}

TEST_F(Keys, SpacePlacesTheRampWithASoundAndRemovesItSilently)
{
    enter(Playing);
    rampDistance = 100;
    rampHeight = 12.0f;
    // Read before the press, because the ramp's place is checked relative to the ball.
    b2Vec2 p = ball->getPosition();

    press(space);
    ASSERT_NE(ramp, nullptr);
    EXPECT_FALSE(rampMode);
    // The distance is used as the x offset unchanged, while a height of 12.0 is expected to put
    // the ramp 40 along y.
    EXPECT_EQ(ramp->getPosition(), b2Vec2(p.x + 100.0f, p.y + 40.0f));
    EXPECT_EQ(played(), std::vector<std::string>{menuGoSound});

    // A placed ramp is not aimed.
    for (const Key& key : {up, down, left, right})
        press(key);
    EXPECT_EQ(rampDistance, 100);
    EXPECT_EQ(rampHeight, 12.0f);

    press(space);
    EXPECT_EQ(ramp, nullptr);
    EXPECT_TRUE(rampMode);
    // The record was not cleared since the ramp was placed, so a single sound means that the
    // removal added none.
    EXPECT_EQ(played(), std::vector<std::string>{menuGoSound});

    // Aiming answers again once the ramp is gone, and it goes on from the kept values: 100 becomes
    // 110 and 12.0 becomes 12.5.
    press(right);
    press(up);
    EXPECT_EQ(rampDistance, 110);
    EXPECT_EQ(rampHeight, 12.5f);
}

TEST_F(Keys, TheAimOutlivesRunsAndModes)
{
    enter(Playing);
    // Moves the aim off the values SetUp gave it, to 140 and 9.0, so that a new run resetting it
    // would be noticed.
    press(left);
    press(down);
    enter(TitleMenu);
    press(enterKey);
    ASSERT_EQ(gameMode, Playing);
    EXPECT_EQ(rampDistance, 140);
    EXPECT_EQ(rampHeight, 9.0f);
}

TEST_F(Keys, EnterInTheTableSavesAlsoWithoutANewEntry)
{
    setTable({{{"ANN", 5}, {"BOB", 4}, {"CAT", 3}, {"DAN", 2}, {"EVE", 1}}});
    gameMode = Playing;
    // Equal to the last row's score, so the run does not enter the table.
    score = 1;
    gameOver();
    ASSERT_EQ(newEntryIndex, -1);
    press(enterKey);
    EXPECT_EQ(gameMode, GameOverMenu);
    // The save runs on its own thread, so the file may be read only after this wait.
    awaitSave(-1);
    // The file holds two lines a row, the initials and then the score, from the top row down.
    EXPECT_EQ(readFile("data/scores.dat"), "ANN\n5\nBOB\n4\nCAT\n3\nDAN\n2\nEVE\n1\n");
}

}
