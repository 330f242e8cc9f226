#pragma once
#include "ui/score_table.h"

#include <cstdint>

extern std::int32_t highScores[highScoreRows];
extern char highScoreInitials[highScoreRows][initialsSize];
// The row the last gameOver entered, -1 when that run did not qualify.
extern std::int32_t newEntryIndex;
// The letter of the new entry that the arrows change: 0, 1 or 2.
extern std::int32_t editCursor;

// Reads "data/scores.dat"; rows after the first failed read keep their values.
void loadHighScores();
// Saves the whole table as it stands now to "data/scores.dat", or to the file it linked to
// at start-up (ui/score_saver); the old file stays whole if that fails, and the failure is
// said on standard error. A file the player may not write, one that start-up could not
// read, and a link put in its place since start-up are left as they are. Where another
// game has saved since, its table is kept and the new entry entered in it, and that table
// is shown once the save is done. The game goes on while a save waits for another game's;
// Enter again meanwhile saves the table as it stands then, after it.
void saveHighScores();
// Shows what a finished save made of the table; called at every tick, it never waits.
// True when a save finished.
bool finishSave();
// Waits for the saves under way, at most timeoutMillis (-1: as long as they take), and
// shows what they made. False when one is still waiting.
bool awaitSave(int timeoutMillis);
// Ends the run: enters the score in the table if it beats the fifth and shows the table.
void gameOver();
// Test seam: while set, saves write a named temporary file, as on file systems that
// cannot make unnamed ones.
void useNamedSaveTemporaries(bool named);
// Test seam: the score file as a new process finds it, for tests that move to another
// working folder; the next save looks for "data/scores.dat" there.
void forgetScoreFile();
// Up (-1) and Down (+1): the letter under the cursor, wrapping within A to Z.
void changeInitial(int step);
// Left (-1) and Right (+1): the cursor, within the three letters.
void moveEditCursor(int step);
