#include "ui/highscores.h"

#include "audio/sound.h"
#include "game/state.h"
#include "platform/regular_file.h"
#include "ui/menu.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>

std::int32_t highScores[highScoreRows] = {0, 0, 0, 0, 0};
char highScoreInitials[highScoreRows][initialsSize] = {};
// No entry until the first gameOver, so the arrows have nothing to edit.
std::int32_t newEntryIndex = -1;
std::int32_t editCursor = 0;

namespace {
constexpr char scoreFile[] = "data/scores.dat";
constexpr int initialsLength = initialsSize - 1;
constexpr char newInitials[initialsSize] = "AAA";
// Written for empty initials: an empty line would put a reader that always takes three
// characters out of step, and this reads back as empty.
constexpr char noInitials[] = "---";

// Three characters of initials, a line end, up to eleven of a signed 32-bit score, a line end.
constexpr std::size_t recordLength = initialsLength + 1 + 11 + 1;
constexpr std::size_t tableTextSize = highScoreRows * recordLength + 1;
// A table takes under a hundred bytes; nothing past this is ever looked at.
constexpr std::size_t readLimit = 64 * 1024;
constexpr int maxLinkHops = 40;

// Set when start-up found a score file but could not read it: its table was never shown,
// so no save may replace it.
bool scoreFileUnread = false;
bool namedTemporaries = false;

// A save's own temporary file: hidden, named for the game, with a random part. Start-up
// removes leftovers of exactly this form and nothing else.
constexpr char temporaryPrefix[] = ".loftline-save-";
constexpr std::size_t temporaryPrefixLength = sizeof temporaryPrefix - 1;
constexpr std::size_t randomPartLength = 6;
constexpr char randomLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Older than this, no save can still be using one.
constexpr std::time_t staleAfterSeconds = 60;
constexpr int nameAttempts = 100;

// One line end, so that CR LF counts as one character, as a text stream on Windows
// folds it. Whatever else stands there is dropped unseen.
void skipLineEnd(std::istream& in)
{
    if (in.get() == '\r' && in.peek() == '\n')
        in.get();
}

// Up to three characters; a line end (LF or CR LF) before the third ends the initials and
// is taken with them. The field keeps its characters when nothing is left to read.
void readInitials(std::istream& in, char* field)
{
    char letters[initialsSize] = {};
    int count = 0;
    bool readAny = false, lineEnded = false;
    while (count < initialsLength && !lineEnded) {
        int c = in.get();
        if (c == std::char_traits<char>::eof())
            break;
        readAny = true;
        if (c == '\n' || (c == '\r' && in.peek() == '\n' && in.get() == '\n'))
            lineEnded = true;
        else
            letters[count++] = static_cast<char>(c);
    }
    if (!readAny)
        return;
    if (count == initialsLength)
        skipLineEnd(in);
    // A carriage return at the end is line-end debris, and could not be written back.
    std::size_t length = strnlen(letters, initialsLength);
    while (length > 0 && letters[length - 1] == '\r')
        --length;
    if (length == initialsLength && std::memcmp(letters, noInitials, initialsLength) == 0)
        length = 0;
    std::memset(field, 0, initialsSize);
    std::memcpy(field, letters, length);
}

std::size_t formatTable(char* text, std::size_t size)
{
    std::size_t length = 0;
    for (int row = 0; row < highScoreRows; ++row) {
        const char* initials = highScoreInitials[row][0] == '\0' ? noInitials : highScoreInitials[row];
        int n = std::snprintf(text + length, size - length, "%.3s\n%d\n", initials, highScores[row]);
        if (n < 0 || static_cast<std::size_t>(n) >= size - length)
            break;
        length += static_cast<std::size_t>(n);
    }
    return length;
}

bool writeAllAt(int fd, const char* bytes, std::size_t length)
{
    off_t offset = 0;
    while (length > 0) {
        ssize_t n = pwrite(fd, bytes, length, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        offset += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// The score file's bytes, unless it is missing (nothing) or cannot be read (unread).
enum class Reading { Read, Missing, Unread };

Reading readScoreFile(std::string& bytes)
{
    // Only a plain file is read, and a FIFO under the name cannot hold the game at start-up.
    const int fd = openRegularFile(scoreFile);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Reading::Missing : Reading::Unread;
    bool whole = true;
    char buffer[4096];
    while (whole && bytes.size() < readLimit) {
        ssize_t n = read(fd, buffer, std::min(sizeof buffer, readLimit - bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return whole ? Reading::Read : Reading::Unread;
}

// Follows the score file's links to the file they name, which need not exist yet.
bool resolveLinks(std::string& path)
{
    for (int hops = 0; hops <= maxLinkHops; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        char target[PATH_MAX];
        ssize_t n = readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target)
            return false;
        std::string link(target, static_cast<std::size_t>(n));
        std::size_t slash = path.rfind('/');
        if (link[0] == '/' || slash == std::string::npos)
            path = link;
        else
            path = path.substr(0, slash + 1) + link;
    }
    return false;
}

// The folder the score file really lives in, open, and its name there.
struct Place {
    int folder = -1;
    std::string name;
    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place()
    {
        if (folder >= 0)
            close(folder);
    }
};

bool findScoreFile(Place& place)
{
    std::string path = scoreFile;
    if (!resolveLinks(path))
        return false;
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    place.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (place.name.empty() || place.name == "." || place.name == "..")
        return false;
    place.folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return place.folder >= 0;
}

bool isLeftoverName(const char* name)
{
    if (std::strlen(name) != temporaryPrefixLength + randomPartLength
        || std::strncmp(name, temporaryPrefix, temporaryPrefixLength) != 0)
        return false;
    for (const char* c = name + temporaryPrefixLength; *c; ++c)
        if (!std::strchr(randomLetters, *c))
            return false;
    return true;
}

// A save cut short by a kill or a power cut between naming its file and the rename leaves
// that file behind. Only the game's own, by name, owner and age, are removed.
void removeLeftovers()
{
    Place place;
    if (!findScoreFile(place))
        return;
    int listing = dup(place.folder);
    DIR* dir = listing < 0 ? nullptr : fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            close(listing);
        return;
    }
    std::time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        struct stat info;
        if (isLeftoverName(entry->d_name)
            && fstatat(place.folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode) && info.st_uid == geteuid()
            && now - info.st_mtime > staleAfterSeconds)
            unlinkat(place.folder, entry->d_name, 0);
    }
    closedir(dir);
}

// Random, but not from rand(), whose sequence belongs to the road. Without the kernel's
// generator the clock and a count do: a name taken already is only tried again.
std::string temporaryName()
{
    unsigned char bits[randomPartLength];
    if (getrandom(bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        static std::uint64_t count = 0;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t x = static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(now.tv_sec) << 30
            ^ static_cast<std::uint64_t>(getpid()) << 48 ^ ++count;
        for (unsigned char& b : bits) {
            x = (x ^ x >> 31) * 0x9e3779b97f4a7c15ull;
            b = static_cast<unsigned char>(x >> 56);
        }
    }
    std::string name = temporaryPrefix;
    for (unsigned char b : bits)
        name += randomLetters[b % (sizeof randomLetters - 1)];
    return name;
}

bool folderRefused(int error)
{
    return error == EACCES || error == EPERM;
}

enum class Outcome { Done, Failed, FolderRefused };

// The file's mode, owner and group as they were, or the usual mode for a new file.
Outcome takeOnAttributes(int fd, const struct stat* old)
{
    mode_t mode;
    if (old) {
        if ((old->st_uid != geteuid() || old->st_gid != getegid())
            && fchown(fd, old->st_uid, old->st_gid) != 0)
            return Outcome::FolderRefused;
        mode = old->st_mode & 0777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    return fchmod(fd, mode) == 0 ? Outcome::Done : Outcome::Failed;
}

bool writeAndSync(int fd, const char* text, std::size_t length)
{
    return writeAllAt(fd, text, length) && fsync(fd) == 0;
}

// Gives the written, unnamed file a hidden name of the game's own, through /proc.
bool nameUnnamed(int fd, const Place& place, std::string& name, int& error)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        name = temporaryName();
        if (linkat(AT_FDCWD, self.c_str(), place.folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    error = errno;
    return false;
}

// The new table in a file of its own beside the old one, named only at the end, then
// renamed over it: whatever stops the game, the file holds the old table or the new one.
Outcome replaceWhole(const Place& place, const char* text, std::size_t length, const struct stat* old)
{
    std::string name;
    int fd = -1;
    if (!namedTemporaries) {
        fd = openat(place.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 && folderRefused(errno))
            return Outcome::FolderRefused;
        if (fd >= 0) {
            Outcome attributes = takeOnAttributes(fd, old);
            if (attributes != Outcome::Done || !writeAndSync(fd, text, length)) {
                close(fd);
                return attributes == Outcome::Done ? Outcome::Failed : attributes;
            }
            int error = 0;
            bool named = nameUnnamed(fd, place, name, error);
            close(fd);
            fd = -1;
            if (!named) {
                if (folderRefused(error))
                    return Outcome::FolderRefused;
                // Without /proc the file cannot be named: a named temporary does instead.
                if (error != ENOENT)
                    return Outcome::Failed;
                name.clear();
            }
        }
    }
    if (name.empty()) {
        for (int attempt = 0; attempt < nameAttempts && fd < 0; ++attempt) {
            name = temporaryName();
            fd = openat(place.folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0)
            return folderRefused(errno) ? Outcome::FolderRefused : Outcome::Failed;
        Outcome attributes = takeOnAttributes(fd, old);
        bool written = attributes == Outcome::Done && writeAndSync(fd, text, length);
        written = close(fd) == 0 && written;
        if (!written) {
            unlinkat(place.folder, name.c_str(), 0);
            return attributes == Outcome::Done ? Outcome::Failed : attributes;
        }
    }
    if (renameat(place.folder, name.c_str(), place.folder, place.name.c_str()) != 0) {
        int error = errno;
        unlinkat(place.folder, name.c_str(), 0);
        return folderRefused(error) ? Outcome::FolderRefused : Outcome::Failed;
    }
    // Makes the rename itself survive a power cut; the table is safe either way.
    fsync(place.folder);
    return Outcome::Done;
}

// Where the folder takes no new file but the file may be written: the new table over the
// old, then cut to length, so that a kill between the two still leaves five whole new
// records (the reader stops after five).
void writeInPlace(int fd, const char* text, std::size_t length)
{
    if (writeAllAt(fd, text, length) && ftruncate(fd, static_cast<off_t>(length)) == 0)
        fsync(fd);
}
}

void useNamedSaveTemporaries(bool named)
{
    namedTemporaries = named;
}

void loadHighScores()
{
    gameMode = TitleMenu;
    removeLeftovers();
    std::string bytes;
    Reading reading = readScoreFile(bytes);
    scoreFileUnread = reading == Reading::Unread;
    if (reading != Reading::Read)
        return;
    std::istringstream in(bytes);
    for (int row = 0; row < highScoreRows; ++row) {
        readInitials(in, highScoreInitials[row]);
        // A failed extraction stores 0 or a limit; the row keeps its score instead.
        std::int32_t value = 0;
        if (in >> value)
            highScores[row] = value;
        skipLineEnd(in);
    }
}

void saveHighScores()
{
    if (scoreFileUnread)
        return;
    char text[tableTextSize];
    std::size_t length = formatTable(text, sizeof text);

    // A link is written through: the table lands at its target, and the link stays.
    Place place;
    if (!findScoreFile(place))
        return;
    // Opening the old file for writing asks exactly what the player allows: a protected
    // file, or anything but a plain file, is left as it is.
    int old = openat(place.folder, place.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (old < 0 && errno != ENOENT)
        return;
    struct stat info;
    if (old >= 0 && (fstat(old, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(old);
        return;
    }
    Outcome outcome = replaceWhole(place, text, length, old >= 0 ? &info : nullptr);
    if (outcome == Outcome::FolderRefused && old >= 0)
        writeInPlace(old, text, length);
    if (old >= 0)
        close(old);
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
