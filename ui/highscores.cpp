#include "ui/highscores.h"

#include "audio/sound.h"
#include "game/state.h"
#include "ui/menu.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

std::int32_t highScores[highScoreRows] = {0, 0, 0, 0, 0};
char highScoreInitials[highScoreRows][initialsSize] = {};
// No entry until the first gameOver, so the arrows have nothing to edit.
std::int32_t newEntryIndex = -1;
std::int32_t editCursor = 0;

namespace {
constexpr char scoreFile[] = "data/scores.dat";
constexpr char scoreDirectory[] = "data";
constexpr int initialsLength = initialsSize - 1;
constexpr char newInitials[initialsSize] = "AAA";
// Written for each missing letter, so that every initials line is three characters long
// and the reader, which always takes three, stays in step. gameOver makes only A to Z.
constexpr char noLetter = '-';

// Three characters of initials, a line end, up to eleven of a signed 32-bit score, a line end.
constexpr std::size_t recordLength = initialsLength + 1 + 11 + 1;
constexpr std::size_t tableTextSize = highScoreRows * recordLength + 1;

// One line end, so that CR LF counts as one character, as a text stream on Windows
// folds it. Whatever else stands there is dropped unseen.
void skipLineEnd(std::istream& in)
{
    if (in.get() == '\r' && in.peek() == '\n')
        in.get();
}

// The initials end at the first missing letter; the rest of the field is cleared so that
// a row reads back exactly as it was saved.
void endAtMissingLetter(char* field)
{
    bool ended = false;
    for (int i = 0; i < initialsLength; ++i) {
        ended = ended || field[i] == '\0' || field[i] == noLetter;
        if (ended)
            field[i] = '\0';
    }
}

std::size_t formatTable(char* text, std::size_t size)
{
    std::size_t length = 0;
    for (int row = 0; row < highScoreRows; ++row) {
        char initials[initialsSize] = {noLetter, noLetter, noLetter, '\0'};
        std::size_t letters = strnlen(highScoreInitials[row], initialsLength);
        std::memcpy(initials, highScoreInitials[row], letters);
        int n = std::snprintf(text + length, size - length, "%s\n%d\n", initials, highScores[row]);
        if (n < 0 || static_cast<std::size_t>(n) >= size - length)
            break;
        length += static_cast<std::size_t>(n);
    }
    return length;
}

bool writeAll(int fd, const char* bytes, std::size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// What truncating the file in place would have kept: its permissions, or the usual ones
// for a new file.
mode_t scoreFileMode()
{
    struct stat info;
    if (stat(scoreFile, &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 0777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The temporary files a save writes beside the score file: "scores.dat." and six more.
constexpr char temporaryPrefix[] = "scores.dat.";
constexpr std::size_t temporaryNameLength = sizeof temporaryPrefix - 1 + 6;
// Older than this, no save can still be writing one.
constexpr std::time_t staleAfterSeconds = 60;

// A save cut short by a kill or a power cut leaves its temporary file behind; start-up
// clears them away.
void removeStaleTemporaries()
{
    DIR* dir = opendir(scoreDirectory);
    if (!dir)
        return;
    std::time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strlen(name) != temporaryNameLength
            || std::strncmp(name, temporaryPrefix, sizeof temporaryPrefix - 1) != 0)
            continue;
        std::string path = std::string(scoreDirectory) + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
            && now - info.st_mtime > staleAfterSeconds)
            unlink(path.c_str());
    }
    closedir(dir);
}

// Makes the rename itself survive a power cut; the table is safe either way.
void syncDirectory()
{
    int fd = open(scoreDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}
}

void loadHighScores()
{
    gameMode = TitleMenu;
    removeStaleTemporaries();
    // Only a plain file: a FIFO would hold the game at start-up.
    struct stat info;
    if (stat(scoreFile, &info) != 0 || !S_ISREG(info.st_mode))
        return;
    std::ifstream in(scoreFile, std::ios::binary);
    for (int row = 0; row < highScoreRows; ++row) {
        in.read(highScoreInitials[row], initialsLength);
        if (in.gcount() > 0)
            endAtMissingLetter(highScoreInitials[row]);
        skipLineEnd(in);
        // A failed extraction stores 0 or a limit; the row keeps its score instead.
        std::int32_t value = 0;
        if (in >> value)
            highScores[row] = value;
        skipLineEnd(in);
    }
}

void saveHighScores()
{
    char text[tableTextSize];
    std::size_t length = formatTable(text, sizeof text);

    // Written beside the old file and renamed over it, so that the file always holds
    // either the old table or the new one, whatever stops the game in between.
    char tempName[] = "data/scores.dat.XXXXXX";
    int fd = mkostemp(tempName, O_CLOEXEC);
    if (fd < 0)
        return;
    bool written = fchmod(fd, scoreFileMode()) == 0 && writeAll(fd, text, length) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || std::rename(tempName, scoreFile) != 0) {
        unlink(tempName);
        return;
    }
    syncDirectory();
}

void gameOver()
{
    menuSelection = 0;
    playSound(gameOverSound);
    gameMode = HighScores;
    newEntryIndex = -1;

    constexpr int last = highScoreRows - 1;
    if (score <= highScores[last])
        return;
    int p = last;
    while (p > 0 && score > highScores[p - 1])
        --p;
    for (int k = last; k > p; --k) {
        highScores[k] = highScores[k - 1];
        std::memcpy(highScoreInitials[k], highScoreInitials[k - 1], initialsSize);
    }
    highScores[p] = score;
    std::memcpy(highScoreInitials[p], newInitials, initialsSize);
    newEntryIndex = p;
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
