#include "ui/highscores.h"

#include "audio/sound.h"
#include "game/state.h"
#include "platform/small_file.h"
#include "ui/menu.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

std::int32_t highScores[highScoreRows] = {0, 0, 0, 0, 0};
char highScoreInitials[highScoreRows][initialsSize] = {};
// No entry until the first gameOver, so the arrows have nothing to edit.
std::int32_t newEntryIndex = -1;
std::int32_t editCursor = 0;

namespace {
constexpr int initialsLength = initialsSize - 1;
constexpr char newInitials[initialsSize] = "AAA";
// A table takes under a hundred bytes; nothing past this is ever looked at.
constexpr std::size_t readLimit = 64 * 1024;

// Never destroyed: a save under way when the game exits still has it.
SmallFile& scoreFile = *new SmallFile("data/scores.dat", readLimit);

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

// The table as this game last read or wrote the file, and those bytes (none where there
// was no file): a save that finds other bytes there knows another game has saved since.
ScoreTable knownTable;
std::string knownBytes;
bool knownFile = false;

// Set when start-up found a score file but could not read it: its table was never shown,
// so no save may replace it.
bool scoreFileUnread = false;

// Counts the runs that ended, so that a save finishing later knows whether the table on
// screen is still the one it wrote.
unsigned runsEnded = 0;

// One save, written on a thread of its own so that the game goes on while it waits for
// another game's save; what it made of the table is shown once it is done.
struct Save {
    // Taken when the save began.
    ScoreTable shown, known;
    std::string knownBytes;
    bool knownFile;
    int entryRow;
    unsigned runsEnded;
    // Set by the save's thread.
    SmallFile::Outcome outcome = SmallFile::Outcome::Failed;
    ScoreTable saved;
    std::string text;
    int savedEntry = -1;

    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
};

std::shared_ptr<Save> saving;
// Enter came again while a save was under way: the table is saved again after it.
bool saveAgain = false;

// What the file should hold, given what it holds now. Only a table a game wrote is
// another game's save; a file gone, cut short or garbled gets the table on screen.
void compose(Save& save, const std::string* now, std::string& out)
{
    save.saved = save.shown;
    save.savedEntry = save.entryRow;
    ScoreTable onDisk;
    if (now && (!save.knownFile || *now != save.knownBytes) && isWrittenTable(*now)) {
        readScoreTable(*now, onDisk);
        save.saved = mergeScoreTables(onDisk, save.known, save.shown, save.savedEntry);
    }
    out = save.text = formatScoreTable(save.saved);
}

void run(const std::shared_ptr<Save>& save)
{
    const SmallFile::Outcome outcome = scoreFile.replace(
        [&](const std::string* now, std::string& out) { compose(*save, now, out); });
    std::lock_guard<std::mutex> hold(save->lock);
    save->outcome = outcome;
    save->done = true;
    save->finished.notify_all();
}

// A confirmed table is written before the game ends (Escape, Quit, the window closed),
// unless another game has held the lock for longer than this: its file is then as that
// game leaves it, and the entry is lost as if Escape had come before Enter.
constexpr int exitSaveWaitMillis = 5000;

void startSave()
{
    static const bool awaitedAtExit = std::atexit([] { awaitSave(exitSaveWaitMillis); }) == 0;
    (void)awaitedAtExit;
    auto save = std::make_shared<Save>();
    save->shown = shownTable();
    save->known = knownTable;
    save->knownBytes = knownBytes;
    save->knownFile = knownFile;
    save->entryRow = newEntryIndex;
    save->runsEnded = runsEnded;
    saving = save;
    // Detached: a save still waiting when the game exits ends with the process. Where no
    // thread can be had, the save is made here and now.
    try {
        std::thread(run, save).detach();
    } catch (const std::system_error&) {
        run(save);
    }
}

// A failed save leaves the table on screen as it was. Where a run has ended since the
// save began, the rows made since go into the saved table by their scores.
void apply(const Save& save)
{
    if (save.outcome != SmallFile::Outcome::Done)
        return;
    if (save.runsEnded == runsEnded) {
        show(save.saved);
        newEntryIndex = save.savedEntry;
    } else {
        int entry = newEntryIndex;
        show(mergeScoreTables(save.saved, save.shown, shownTable(), entry));
        newEntryIndex = entry;
    }
    knownTable = save.saved;
    knownBytes = save.text;
    knownFile = true;
}

bool finishedSave()
{
    if (!saving)
        return false;
    std::lock_guard<std::mutex> hold(saving->lock);
    return saving->done;
}
}

void useNamedSaveTemporaries(bool named)
{
    awaitSave(-1);
    scoreFile.useNamedTemporaries(named);
}

void forgetScoreFile()
{
    awaitSave(-1);
    scoreFile.forget();
    knownTable = ScoreTable();
    knownBytes.clear();
    knownFile = false;
    scoreFileUnread = false;
}

void loadHighScores()
{
    // Only tests load again; the file is not read under a save.
    awaitSave(-1);
    gameMode = TitleMenu;
    std::string bytes;
    const SmallFile::Reading reading = scoreFile.open(bytes);
    scoreFileUnread = reading == SmallFile::Reading::Unread;
    knownFile = reading == SmallFile::Reading::Read;
    knownBytes = bytes;
    ScoreTable table = shownTable();
    if (knownFile)
        readScoreTable(bytes, table);
    show(table);
    knownTable = table;
}

void saveHighScores()
{
    if (scoreFileUnread)
        return;
    if (saving)
        saveAgain = true;
    else
        startSave();
}

bool finishSave()
{
    if (!finishedSave())
        return false;
    const std::shared_ptr<Save> save = std::move(saving);
    apply(*save);
    if (saveAgain) {
        saveAgain = false;
        startSave();
    }
    return true;
}

bool awaitSave(int timeoutMillis)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    while (saving) {
        {
            std::unique_lock<std::mutex> hold(saving->lock);
            if (timeoutMillis < 0)
                saving->finished.wait(hold, [&] { return saving->done; });
            else if (!saving->finished.wait_until(hold, deadline, [&] { return saving->done; }))
                return false;
        }
        finishSave();
    }
    return true;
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
