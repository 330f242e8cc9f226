// The table at a run's end and the editing of the new entry's initials.
#include "ui_fixture.h"

#include "audio/sound.h"
#include "game/state.h"
#include "ui/menu.h"

namespace {

using HighScoreTable = UiTest;

const RowTable fullTable = {{{"ANN", 500}, {"BOB", 400}, {"CAT", 300}, {"DAN", 200}, {"EVE", 100}}};

TEST_F(HighScoreTable, GameOverEntersQualifyingScoresBelowEqualOnes)
{
    struct Case {
        const char* name;
        RowTable before;
        std::int32_t score;
        RowTable after;
        std::int32_t entry;
    };
    const Case cases[] = {
        {"empty table", startTable, 50,
            {{{"AAA", 50}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}}, 0},
        {"score 0 on the empty table", startTable, 0, startTable, -1},
        {"equal to row 2", fullTable, 300,
            {{{"ANN", 500}, {"BOB", 400}, {"CAT", 300}, {"AAA", 300}, {"DAN", 200}}}, 3},
        {"above every row", fullTable, 501,
            {{{"AAA", 501}, {"ANN", 500}, {"BOB", 400}, {"CAT", 300}, {"DAN", 200}}}, 0},
        {"just above the fifth", fullTable, 101,
            {{{"ANN", 500}, {"BOB", 400}, {"CAT", 300}, {"DAN", 200}, {"AAA", 101}}}, 4},
        {"equal to the fifth", fullTable, 100, fullTable, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTable(c.before);
        score = c.score;
        gameMode = Playing;
        menuSelection = 2;
        editCursor = 2;
        sounds.plays.clear();

        gameOver();

        EXPECT_EQ(currentTable(), c.after);
        EXPECT_EQ(newEntryIndex, c.entry);
        if (c.entry >= 0) {
            EXPECT_EQ(editCursor, 0);
        }
        EXPECT_EQ(gameMode, HighScores);
        EXPECT_EQ(menuSelection, 0);
        EXPECT_EQ(played(), std::vector<std::string>{gameOverSound});
    }
}

TEST_F(HighScoreTable, ChangeInitialWrapsWithinAToZ)
{
    struct Case {
        const char* before;
        int cursor, step;
        const char* after;
    };
    const Case cases[] = {
        {"AAA", 0, -1, "ZAA"},
        {"AAA", 0, +1, "BAA"},
        {"AZA", 1, +1, "AAA"},
        {"ABA", 1, -1, "AAA"},
        {"AAY", 2, +1, "AAZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " at " + std::to_string(c.cursor));
        setTable(fullTable);
        std::strcpy(highScoreInitials[1], c.before);
        newEntryIndex = 1;
        editCursor = c.cursor;
        sounds.plays.clear();

        changeInitial(c.step);

        RowTable expected = fullTable;
        expected[1].initials = c.after;
        EXPECT_EQ(currentTable(), expected);
        EXPECT_EQ(played(), std::vector<std::string>{menuSelectSound});
    }
}

TEST_F(HighScoreTable, MoveEditCursorStaysOnTheLettersAndAlwaysSounds)
{
    struct Case {
        int before, step, after;
    };
    // Unlike the letters, the cursor stops at its ends: +1 at 2 stays at 2 and -1 at 0 stays at 0,
    // yet the sound still plays.
    const Case cases[] = {{0, +1, 1}, {1, +1, 2}, {2, +1, 2}, {2, -1, 1}, {1, -1, 0}, {0, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " by " + std::to_string(c.step));
        newEntryIndex = 0;
        editCursor = c.before;
        sounds.plays.clear();

        moveEditCursor(c.step);

        EXPECT_EQ(editCursor, c.after);
        EXPECT_EQ(played(), std::vector<std::string>{menuSelectSound});
    }
}

TEST_F(HighScoreTable, WithoutANewEntryTheArrowsChangeAndPlayNothing)
{
    setTable(fullTable);
    // This equals the fifth score, so the run gets no entry and there is nothing to edit.
    score = 100;
    gameOver();
    // Drops the game over sound, so that whatever is left at the end came from the arrows.
    sounds.plays.clear();
    for (int step : {-1, +1}) {
        changeInitial(step);
        moveEditCursor(step);
    }
    EXPECT_EQ(currentTable(), fullTable);
    EXPECT_EQ(editCursor, 0);
    EXPECT_TRUE(played().empty());
}

TEST_F(HighScoreTable, TheNewEntryIsSpelledFromAAA)
{
    score = 10;
    gameOver();
    // K is ten after A, E four after; Y is two back from A, through Z.
    for (int i = 0; i < 10; ++i)
        changeInitial(+1);
    moveEditCursor(+1);
    for (int i = 0; i < 4; ++i)
        changeInitial(+1);
    moveEditCursor(+1);
    changeInitial(-1);
    changeInitial(-1);
    EXPECT_EQ(currentTable()[0], (ScoreRow{"KEY", 10}));
}

}
