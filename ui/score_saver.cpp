#include "ui/score_saver.h"

#include "platform/small_file.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace {
// A table takes under a hundred bytes; nothing past this is ever looked at.
constexpr std::size_t readLimit = 64 * 1024;

// At exit the game waits for its confirmed table while the saves in the folder move on,
// and gives up on a holder of the lock that has not moved for this long (a game stopped
// with Ctrl+Z, or hung): the entry is then lost, as on Escape before Enter.
constexpr int exitStallMillis = 5000;
// How often the wait at exit looks at the folder.
constexpr int progressPollMillis = 50;

// What a save needs from the game, taken when it starts: the table confirmed, and the
// file as this game last read or wrote it.
struct Job {
    ConfirmedTable confirmed;
    ScoreTable known;
    std::string knownBytes;
    bool knownFile = false;
};

struct Result {
    SmallFile::Outcome outcome = SmallFile::Outcome::Failed;
    std::string reason, place;
    ScoreTable saved;
    int savedEntry = -1;
    std::string text;
};

// Between the game and a save's thread. Never destroyed: a save still waiting when the
// game gives up on it at exit ends with the process.
struct Shared {
    std::mutex lock;
    std::condition_variable resultReady;
    std::optional<Result> result;
};
Shared& shared = *new Shared;
SmallFile& file = *new SmallFile("data/scores.dat", readLimit);

// The game's side, on its main thread only.
ScoreTable knownTable;
std::string knownBytes;
bool knownFile = false;
// A save handed to the thread whose result is not taken yet, and the latest table
// confirmed since, which is saved after it.
bool underWay = false;
std::optional<ConfirmedTable> next;
std::string lastPlace;

// What the file should hold, given what it holds now. Only a table a game wrote is another
// game's save; a file gone, cut short or garbled gets the table confirmed.
void compose(const Job& job, Result& result, const std::string* now, std::string& out)
{
    result.saved = job.confirmed.table;
    result.savedEntry = job.confirmed.entryRow;
    if (now && (!job.knownFile || *now != job.knownBytes) && isWrittenTable(*now)) {
        ScoreTable onDisk;
        readScoreTable(*now, onDisk);
        result.saved = mergeScoreTables(onDisk, job.known, job.confirmed.table, result.savedEntry);
    }
    out = result.text = formatScoreTable(result.saved);
}

// Set when the game gave up on its save at exit: the save, should it get the lock while the
// game is still on its way out, then writes nothing, as the game said.
std::atomic<bool> givenUp{false};

Result save(const Job& job)
{
    Result result;
    result.outcome = file.replace(
        [&](const std::string* now, std::string& out) { compose(job, result, now, out); }, &givenUp);
    result.reason = file.reason();
    result.place = file.where();
    return result;
}

void post(Result result)
{
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        shared.result = std::move(result);
    }
    shared.resultReady.notify_all();
}

// Each save on a thread of its own, which ends with it.
void start(const ConfirmedTable& confirmed)
{
    underWay = true;
    Job job{confirmed, knownTable, knownBytes, knownFile};
    try {
        std::thread([job] { post(save(job)); }).detach();
    } catch (const std::system_error&) {
        // Where no thread can be had, the save is made here and now.
        post(save(job));
    }
}

void say(const std::string& place, const std::string& reason)
{
    std::fprintf(stderr, "loftline: the high scores were not saved to %s: %s\n", place.c_str(), reason.c_str());
    std::fflush(stderr);
}

// The result in hand: what the file holds now becomes what this game knows of it, and the
// table confirmed meanwhile is moved onto it as the table on screen is, then saved.
void finish(const Result& result, FinishedSave& finished)
{
    lastPlace = result.place;
    finished.saved = result.outcome == SmallFile::Outcome::Done;
    finished.table = result.saved;
    finished.entryRow = result.savedEntry;
    if (finished.saved) {
        if (next)
            next->table = mergeScoreTables(result.saved, finished.confirmed.table, next->table, next->entryRow);
        knownTable = result.saved;
        knownBytes = result.text;
        knownFile = true;
    } else if (result.outcome != SmallFile::Outcome::Moved) {
        // A link or something new put in the file's place is left alone on purpose.
        say(result.place, result.reason);
    }
}

ConfirmedTable saving;
}

void keepConfirmedScoresAtExit()
{
    static const bool registered = std::atexit([] { keepConfirmedScores(exitStallMillis); }) == 0;
    (void)registered;
}

SmallFile& scoreFile()
{
    return file;
}

void scoreFileRead(const ScoreTable& table, const std::string& bytes, bool present)
{
    knownTable = table;
    knownBytes = bytes;
    knownFile = present;
    lastPlace = file.where();
}

void saveConfirmedTable(const ConfirmedTable& confirmed)
{
    if (underWay) {
        next = confirmed;
        return;
    }
    saving = confirmed;
    start(confirmed);
}

bool takeFinishedSave(FinishedSave& finished)
{
    if (!underWay)
        return false;
    std::optional<Result> result;
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        result.swap(shared.result);
    }
    if (!result)
        return false;
    underWay = false;
    finished = FinishedSave();
    finished.confirmed = saving;
    finish(*result, finished);
    if (next) {
        saving = *next;
        next.reset();
        start(saving);
    }
    return true;
}

SaveWait awaitFinishedSave(FinishedSave& finished, int timeoutMillis)
{
    if (!underWay)
        return SaveWait::Idle;
    {
        std::unique_lock<std::mutex> hold(shared.lock);
        auto done = [] { return shared.result.has_value(); };
        if (timeoutMillis < 0)
            shared.resultReady.wait(hold, done);
        else if (!shared.resultReady.wait_for(hold, std::chrono::milliseconds(timeoutMillis), done))
            return SaveWait::Waiting;
    }
    return takeFinishedSave(finished) ? SaveWait::Finished : SaveWait::Waiting;
}

bool keepConfirmedScores(int stallMillis)
{
    using Clock = std::chrono::steady_clock;
    const auto stall = std::chrono::milliseconds(stallMillis);
    std::string mark = file.progressMark();
    auto moved = Clock::now();
    for (;;) {
        FinishedSave finished;
        switch (awaitFinishedSave(finished, progressPollMillis)) {
        case SaveWait::Idle:
            return true;
        case SaveWait::Finished:
            moved = Clock::now();
            continue;
        case SaveWait::Waiting:
            break;
        }
        std::string now = file.progressMark();
        if (now != mark) {
            mark = std::move(now);
            moved = Clock::now();
        } else if (Clock::now() - moved >= stall) {
            givenUp = true;
            say(lastPlace, "the saves in its folder have not moved on for " + std::to_string(stallMillis / 1000)
                    + " s (a game stopped or hung holding the lock)");
            return false;
        }
    }
}
