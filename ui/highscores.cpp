#include "ui/highscores.h"

#include "audio/sound.h"
#include "game/state.h"
#include "platform/small_file.h"
#include "ui/menu.h"
#include "ui/score_saver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

std::int32_t highScores[highScoreRows] = {0, 0, 0, 0, 0};
char highScoreInitials[highScoreRows][initialsSize] = {};
// No entry until the first gameOver, so the arrows have nothing to edit.
std::int32_t newEntryIndex = -1;
std::int32_t editCursor = 0;

namespace {
constexpr int initialsLength = initialsSize - 1;
constexpr char newInitials[initialsSize] = "AAA";

ScoreTable shownTable()
{
    ScoreTable table;
    std::memcpy(table.scores, highScores, sizeof highScores);
    std::memcpy(table.initials, highScoreInitials, sizeof highScoreInitials);
    return table;
}

void show(const ScoreTable& table)
{
    std::memcpy(highScores, table.scores, sizeof highScores);
    std::memcpy(highScoreInitials, table.initials, sizeof highScoreInitials);
}

// Set when start-up found a score file but could not read it: its table was never shown,
// so no save may replace it.
bool scoreFileUnread = false;

// Counts the runs that ended, so that a save finishing later knows whether the table on
// screen is still the one it saved.
unsigned runsEnded = 0;

// A failed save leaves the table on screen as it was, its entry in it, and the next
// confirmation saves it again. Where a run has ended since the table was confirmed, the
// rows made since go into the saved table by their scores.
void showSaved(const FinishedSave& save)
{
    if (!save.saved)
        return;
    if (save.confirmed.runsEnded == runsEnded) {
        show(save.table);
        newEntryIndex = save.entryRow;
    } else {
        int entry = newEntryIndex;
        show(mergeScoreTables(save.table, save.confirmed.table, shownTable(), entry));
        newEntryIndex = entry;
    }
}
}

void useNamedSaveTemporaries(bool named)
{
    awaitSave(-1);
    scoreFile().useNamedTemporaries(named);
}

void forgetScoreFile()
{
    awaitSave(-1);
    scoreFile().forget();
    scoreFileRead(ScoreTable(), std::string(), false);
    scoreFileUnread = false;
}

void loadHighScores()
{
    // Only tests load again; the file is not read under a save.
    awaitSave(-1);
    gameMode = TitleMenu;
    std::string bytes;
    const SmallFile::Reading reading = scoreFile().open(bytes);
    scoreFileUnread = reading == SmallFile::Reading::Unread;
    const bool read = reading == SmallFile::Reading::Read;
    ScoreTable table = shownTable();
    if (read)
        readScoreTable(bytes, table);
    show(table);
    scoreFileRead(table, bytes, read);
}

void saveHighScores()
{
    if (scoreFileUnread)
        return;
    saveConfirmedTable(ConfirmedTable{shownTable(), newEntryIndex, runsEnded});
}

bool finishSave()
{
    FinishedSave save;
    if (!takeFinishedSave(save))
        return false;
    showSaved(save);
    return true;
}

bool awaitSave(int timeoutMillis)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    for (;;) {
        int left = -1;
        if (timeoutMillis >= 0)
            left = static_cast<int>(std::max<long long>(0,
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count()));
        FinishedSave save;
        switch (awaitFinishedSave(save, left)) {
        case SaveWait::Idle:
            return true;
        case SaveWait::Waiting:
            return false;
        case SaveWait::Finished:
            showSaved(save);
            break;
        }
    }
}

void gameOver()
{
    menuSelection = 0;
    playSound(gameOverSound);
    gameMode = HighScores;
    ++runsEnded;
    ScoreTable table = shownTable();
    newEntryIndex = enterScore(table, score, newInitials);
    show(table);
    if (newEntryIndex >= 0)
        editCursor = 0;
}

void changeInitial(int step)
{
    if (newEntryIndex < 0)
        return;
    char& letter = highScoreInitials[newEntryIndex][editCursor];
    int next = letter + step;
    if (next < 'A')
        next = 'Z';
    else if (next > 'Z')
        next = 'A';
    letter = static_cast<char>(next);
    playSound(menuSelectSound);
}

void moveEditCursor(int step)
{
    if (newEntryIndex < 0)
        return;
    int next = editCursor + step;
    if (next >= 0 && next < initialsLength)
        editCursor = next;
    playSound(menuSelectSound);
}
