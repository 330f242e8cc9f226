#pragma once
// The high-score file's saves. Each table the player confirms (Enter, a pad's Start) is
// written on a thread of its own, so that the game goes on while a save waits for
// another game's; a table confirmed while one is under way waits its turn as it stood when
// confirmed; and at exit the game waits for what was confirmed, as long as the saves in the
// folder move on. A save that fails says so on standard error, naming the file.
#include "ui/score_table.h"

#include <string>

class SmallFile;

// A table as the player confirmed it.
struct ConfirmedTable {
    ScoreTable table;
    int entryRow = -1;       // the run's new row in it, -1 for none
    unsigned runsEnded = 0;  // how many runs had ended by then
};

// What became of a confirmed table.
struct FinishedSave {
    ConfirmedTable confirmed;
    bool saved = false;
    ScoreTable table;   // what the file holds now, when saved
    int entryRow = -1;  // the new row there, -1 when it fell out or there was none
};

enum class SaveWait { Idle, Finished, Waiting };

// Registers the wait for the confirmed table at exit (Escape, Quit, the window closed).
void keepConfirmedScoresAtExit();
// The score file, read where "data/scores.dat" leads now, and the table read from it,
// which the saves then compare the file with: a file that holds other bytes has been
// saved by another game since.
SmallFile& scoreFile();
void scoreFileRead(const ScoreTable& table, const std::string& bytes, bool present);
// Saves the table as confirmed, now, or once the save under way is done; a later
// confirmation meanwhile takes its place.
void saveConfirmedTable(const ConfirmedTable& confirmed);
// A save that has finished, once; the next confirmed table is then on its way. Never waits.
bool takeFinishedSave(FinishedSave& finished);
// The same, waiting at most timeoutMillis (-1: as long as it takes) for the save under way.
SaveWait awaitFinishedSave(FinishedSave& finished, int timeoutMillis);
// Waits until the confirmed tables are saved, as long as the saves in the folder move on
// (the file replaced, the lock changing hands); gives up once they have not for
// stallMillis, and says so. True when all were saved or failed.
bool keepConfirmedScores(int stallMillis);
