#include "platform/small_file.h"

#include "platform/regular_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

namespace {

constexpr int maxLinkHops = 40;

// A save's own temporary file: hidden, named for the game, with a random part. Start-up
// removes leftovers of exactly this form and nothing else.
constexpr char temporaryPrefix[] = ".loftline-save-";
constexpr std::size_t temporaryPrefixLength = sizeof temporaryPrefix - 1;
constexpr std::size_t randomPartLength = 6;
constexpr char randomLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Older than this, no save can still be using one.
constexpr std::time_t staleAfterSeconds = 60;
constexpr int nameAttempts = 100;

// Follows the links under the path to the file they name, which need not exist yet.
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

// Where the path leads now: the folder's path and the name in it.
bool resolve(const std::string& start, std::string& folder, std::string& name)
{
    std::string path = start;
    if (!resolveLinks(path))
        return false;
    std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return !(name.empty() || name == "." || name == "..");
}

int openFolder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be entered but not listed still holds the file.
    if (fd < 0 && errno == EACCES)
        fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

bool sameFile(int a, int b)
{
    struct stat first, second;
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

// Saves of other copies of the game take turns on the folder: its inode stays the same
// while files are renamed over each other in it, and the lock needs no write permission,
// so a writer in place in a read-only folder takes it too. The lock is waited for as long
// as it takes: the kernel frees it when its holder dies, so only a live game (stopped,
// say) keeps it, and that game's save would follow this one's.
class FolderLock {
public:
    explicit FolderLock(int folder) : folder(folder)
    {
        int done;
        while ((done = flock(folder, LOCK_EX)) != 0 && errno == EINTR) {
        }
        // No locks on this folder (one that may only be entered, some network file
        // systems): the save goes on alone, as saves did before there was a lock.
        held = done == 0;
    }
    ~FolderLock()
    {
        if (held)
            flock(folder, LOCK_UN);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int folder;
    bool held = false;
};

bool readUpTo(int fd, std::size_t limit, std::string& bytes)
{
    char buffer[4096];
    while (bytes.size() < limit) {
        ssize_t n = pread(fd, buffer, std::min(sizeof buffer, limit - bytes.size()), static_cast<off_t>(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

bool writeAllAt(int fd, const char* bytes, std::size_t length)
{
    off_t offset = 0;
    while (length > 0) {
        ssize_t n = pwrite(fd, bytes, length, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        bytes += n;
        offset += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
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

// Taken: where there was no file, something now stands under the name. Unnamable: an
// unnamed file that cannot be given a name here.
enum class Step { Done, Failed, FolderRefused, Taken, Unnamable };

// The file's mode, owner and group as they were, or the usual mode for a new file.
Step takeOnAttributes(int fd, const struct stat* old)
{
    mode_t mode;
    if (old) {
        if ((old->st_uid != geteuid() || old->st_gid != getegid())
            && fchown(fd, old->st_uid, old->st_gid) != 0)
            return Step::FolderRefused;
        mode = old->st_mode & 0777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    return fchmod(fd, mode) == 0 ? Step::Done : Step::Failed;
}

// The finished file under its final name: over the old one, or, where there was none,
// only while the name is still free, so that no link put there since is replaced.
Step publish(int folder, const std::string& temporary, const std::string& name, bool replace)
{
    if (replace)
        return renameat(folder, temporary.c_str(), folder, name.c_str()) == 0 ? Step::Done
            : folderRefused(errno)                                             ? Step::FolderRefused
                                                                               : Step::Failed;
    int done = renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
    if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without it: a second name is never put over another file either.
        done = linkat(folder, temporary.c_str(), folder, name.c_str(), 0);
        if (done == 0)
            unlinkat(folder, temporary.c_str(), 0);
    }
    if (done == 0)
        return Step::Done;
    return errno == EEXIST ? Step::Taken : folderRefused(errno) ? Step::FolderRefused : Step::Failed;
}

// Gives the written, unnamed file a name through /proc: its final one where there was no
// file, otherwise a hidden one of the game's own to rename over the old file.
Step nameUnnamed(int fd, int folder, const std::string& name, bool replace, std::string& temporary)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (!replace) {
        if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return Step::Done;
    } else {
        for (int attempt = 0; attempt < nameAttempts; ++attempt) {
            temporary = temporaryName();
            if (linkat(AT_FDCWD, self.c_str(), folder, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return Step::Done;
            if (errno != EEXIST)
                break;
        }
    }
    temporary.clear();
    if (folderRefused(errno))
        return Step::FolderRefused;
    if (errno == EEXIST && !replace)
        return Step::Taken;
    // Without /proc the file cannot be named: a named temporary does instead.
    return errno == ENOENT ? Step::Unnamable : Step::Failed;
}

// The new contents in a file of their own beside the old one, unnamed or under a hidden
// name, written and synced before the lock is taken; named in the old one's place only at
// the end, so that whatever stops the program, the file holds the old contents or the new.
struct Draft {
    int fd = -1;
    std::string temporary;  // empty while the file has no name
    std::string text;
};

// The whole contents from the start of the file, cut to their length and synced: a draft's
// and, where the folder takes no new file, the old file's own. Over an old file, a kill
// between the write and the cut leaves the whole new contents with the old tail behind
// them, which a reader that stops after its records never sees.
bool writeWhole(int fd, const std::string& text)
{
    return writeAllAt(fd, text.data(), text.size()) && ftruncate(fd, static_cast<off_t>(text.size())) == 0
        && fsync(fd) == 0;
}

bool writeDraft(Draft& draft, const std::string& text)
{
    draft.text = text;
    return writeWhole(draft.fd, text);
}

// Keeps errno: the reason a save failed is the step's, not the tidying's after it.
void dropDraft(int folder, Draft& draft)
{
    const int error = errno;
    if (draft.fd >= 0)
        close(draft.fd);
    if (!draft.temporary.empty())
        unlinkat(folder, draft.temporary.c_str(), 0);
    draft = Draft();
    errno = error;
}

Step startDraft(int folder, const std::string& text, const struct stat* old, bool named, Draft& draft)
{
    if (!named) {
        draft.fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (draft.fd < 0 && folderRefused(errno))
            return Step::FolderRefused;
    }
    for (int attempt = 0; attempt < nameAttempts && draft.fd < 0; ++attempt) {
        draft.temporary = temporaryName();
        draft.fd = openat(folder, draft.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (draft.fd < 0 && errno != EEXIST)
            break;
    }
    if (draft.fd < 0) {
        draft.temporary.clear();
        return folderRefused(errno) ? Step::FolderRefused : Step::Failed;
    }
    const Step attributes = takeOnAttributes(draft.fd, old);
    if (attributes != Step::Done)
        return attributes;
    return writeDraft(draft, text) ? Step::Done : Step::Failed;
}

// The draft under the file's name; the draft is used up either way.
Step publishDraft(int folder, Draft& draft, const std::string& name, bool replace)
{
    if (draft.temporary.empty()) {
        const Step naming = nameUnnamed(draft.fd, folder, name, replace, draft.temporary);
        if (naming != Step::Done || !replace) {
            dropDraft(folder, draft);
            if (naming == Step::Done)
                fsync(folder);
            return naming;
        }
    }
    const bool closed = close(draft.fd) == 0;
    draft.fd = -1;
    const Step step = closed ? publish(folder, draft.temporary, name, replace) : Step::Failed;
    if (step == Step::Done)
        draft.temporary.clear();
    dropDraft(folder, draft);
    // Makes the rename itself survive a power cut; the contents are safe either way.
    if (step == Step::Done)
        fsync(folder);
    return step;
}

bool sameAttributes(const struct stat* a, const struct stat* b)
{
    if (!a || !b)
        return a == b;
    return a->st_uid == b->st_uid && a->st_gid == b->st_gid && (a->st_mode & 0777) == (b->st_mode & 0777);
}

}

namespace {
// For messages: the file in the folder as the player would look for it, from the root.
std::string absolute(const std::string& folder, const std::string& name)
{
    char real[PATH_MAX];
    if (!realpath(folder.c_str(), real))
        return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
    const std::string where = real;
    return (where == "/" ? "" : where) + "/" + name;
}

std::string absolute(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? absolute(".", path)
                                      : absolute(path.substr(0, slash + 1), path.substr(slash + 1));
}
}

SmallFile::SmallFile(const char* path, std::size_t readLimit) : path(path), limit(readLimit), place(absolute(path)) {}

SmallFile::~SmallFile()
{
    if (folder >= 0)
        close(folder);
}

void SmallFile::useNamedTemporaries(bool named)
{
    namedTemporaries = named;
}

void SmallFile::forget()
{
    if (folder >= 0)
        close(folder);
    folder = -1;
    located = false;
}

// A folder that was not there at start-up is taken only as a real folder, not a link, and
// the name in it as it is: nothing under it has been looked at before.
bool SmallFile::locateNew()
{
    const std::size_t slash = path.rfind('/');
    std::string where = slash == std::string::npos ? "." : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    while (where.size() > 1 && where.back() == '/')
        where.pop_back();
    place = absolute(where, name);
    folder = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0 && errno == EACCES)
        folder = ::open(where.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return folder >= 0;
}

bool SmallFile::locate()
{
    if (folder >= 0)
        close(folder);
    folder = -1;
    located = true;
    std::string where;
    if (!resolve(path, where, name)) {
        place = absolute(path);
        errno = ELOOP;
        return false;
    }
    place = absolute(where, name);
    folder = openFolder(where);
    return folder >= 0;
}

// The path resolved again leads to the same folder, held open since start-up, and the same
// name in it. Each of the two may have been renamed over since; neither may lie behind a
// link that was not there.
bool SmallFile::stillLeadsHere() const
{
    std::string where, now;
    if (folder < 0 || !resolve(path, where, now) || now != name)
        return false;
    const int fd = openFolder(where);
    if (fd < 0)
        return false;
    const bool same = sameFile(fd, folder);
    close(fd);
    return same;
}

// A save cut short by a kill or a power cut between naming its file and the rename leaves
// that file behind. Only the program's own, by name, owner and age, are removed.
void SmallFile::removeLeftovers() const
{
    int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing < 0 ? nullptr : fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            close(listing);
        return;
    }
    std::time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        struct stat info;
        if (isLeftoverName(entry->d_name) && fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode) && info.st_uid == geteuid() && now - info.st_mtime > staleAfterSeconds)
            unlinkat(folder, entry->d_name, 0);
    }
    closedir(dir);
}

SmallFile::Reading SmallFile::open(std::string& bytes)
{
    bytes.clear();
    if (!locate())
        return errno == ENOENT || errno == ENOTDIR ? Reading::Missing : Reading::Unread;
    removeLeftovers();
    // Only a plain file is read, and a FIFO under the name cannot hold the program up.
    const int fd = openRegularFileAt(folder, name.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Reading::Missing : Reading::Unread;
    const bool whole = readUpTo(fd, limit, bytes);
    close(fd);
    return whole ? Reading::Read : Reading::Unread;
}

namespace {
// The file as it is now, opened for writing, which asks exactly what the player allows: a
// protected file, or anything but a plain file, is left as it is. O_NOFOLLOW: a link put
// under the name since it was checked is refused, on the descriptor read and written.
struct Current {
    int fd = -1;
    std::string bytes;
    struct stat info {};

    ~Current()
    {
        if (fd >= 0)
            close(fd);
    }
    const std::string* contents() const { return fd >= 0 ? &bytes : nullptr; }
    const struct stat* attributes() const { return fd >= 0 ? &info : nullptr; }
};

// The reason given for something that is no plain file and no link: a folder has one of
// the system's own.
constexpr int notRegular = -1;

SmallFile::Outcome readCurrent(int folder, const std::string& name, std::size_t limit, Current& current, int& error)
{
    current.fd = openRegularFileAt(folder, name.c_str(), O_RDWR | O_NOFOLLOW);
    if (current.fd < 0) {
        error = errno;
        if (error == ENOENT)
            return SmallFile::Outcome::Done;
        if (error == ELOOP)
            return SmallFile::Outcome::Moved;
        struct stat info;
        if (error == EINVAL && fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            error = S_ISDIR(info.st_mode) ? EISDIR : notRegular;
        return SmallFile::Outcome::Refused;
    }
    if (!readUpTo(current.fd, limit, current.bytes) || fstat(current.fd, &current.info) != 0) {
        error = errno;
        return SmallFile::Outcome::Failed;
    }
    return SmallFile::Outcome::Done;
}

SmallFile::Outcome outcomeOf(Step step)
{
    switch (step) {
    case Step::Done:
        return SmallFile::Outcome::Done;
    case Step::FolderRefused:
        return SmallFile::Outcome::Refused;
    case Step::Taken:
        return SmallFile::Outcome::Moved;
    case Step::Failed:
    case Step::Unnamable:
        break;
    }
    return SmallFile::Outcome::Failed;
}

bool sameContents(const Current& a, const Current& b)
{
    if ((a.fd < 0) != (b.fd < 0))
        return false;
    return a.fd < 0 || (a.bytes == b.bytes && sameAttributes(&a.info, &b.info));
}
}

std::string SmallFile::reason() const
{
    if (error == 0)
        return {};
    if (error == notRegular)
        return "not a regular file";
    char text[256];
    return strerror_r(error, text, sizeof text);
}

// The new contents are written and synced first, from the file as it was. Under the lock
// the file is read again; only where another save has changed it since are the contents
// made again and, if they differ, written over the draft. Then the rename and the folder's
// sync, and the lock is free. Where the folder takes no new file (or no rename over the
// old one), the old file is written in place instead, under the lock.
SmallFile::Outcome SmallFile::replace(const Compose& compose, const std::atomic<bool>* givenUp)
{
    error = 0;
    auto failed = [this](Outcome outcome) {
        if (error == 0)
            error = errno ? errno : EIO;
        return outcome;
    };
    if (!located)
        locate();
    else if (folder < 0)
        locateNew();
    if (!stillLeadsHere())
        return failed(Outcome::Moved);
    Draft draft;
    Current before;
    const Outcome read = readCurrent(folder, name, limit, before, error);
    if (read != Outcome::Done)
        return failed(read);
    error = 0;
    std::string text;
    compose(before.contents(), text);
    Step drafted = startDraft(folder, text, before.attributes(), namedTemporaries, draft);
    // A folder that takes no new file: the old one is written in place, under the lock.
    bool inPlace = drafted == Step::FolderRefused && before.fd >= 0;
    if (drafted != Step::Done && !inPlace) {
        error = errno;
        dropDraft(folder, draft);
        return failed(outcomeOf(drafted));
    }
    if (inPlace)
        dropDraft(folder, draft);
    const int draftError = inPlace ? errno : 0;

    FolderLock lock(folder);
    if (givenUp && *givenUp) {
        dropDraft(folder, draft);
        error = ECANCELED;
        return Outcome::Failed;
    }
    Current now;
    const Outcome reread = readCurrent(folder, name, limit, now, error);
    if (reread != Outcome::Done) {
        dropDraft(folder, draft);
        return failed(reread);
    }
    error = 0;
    const bool changed = !sameContents(before, now);
    if (changed)
        compose(now.contents(), text);
    Step step = Step::Done;
    if (inPlace) {
        // The old file is gone since: the folder that refused the draft takes no new one.
        if (now.fd < 0) {
            error = draftError;
            return failed(Outcome::Refused);
        }
    } else {
        if (changed && text != draft.text && !writeDraft(draft, text))
            step = Step::Failed;
        if (step == Step::Done && changed && !sameAttributes(before.attributes(), now.attributes()))
            step = takeOnAttributes(draft.fd, now.attributes());
        if (step == Step::Done)
            step = publishDraft(folder, draft, name, now.fd >= 0);
        // Without /proc an unnamed file cannot be named: a named one is written instead.
        if (step == Step::Unnamable) {
            dropDraft(folder, draft);
            step = startDraft(folder, text, now.attributes(), true, draft);
            if (step == Step::Done)
                step = publishDraft(folder, draft, name, now.fd >= 0);
        }
        inPlace = step == Step::FolderRefused && now.fd >= 0;
        if (step != Step::Done)
            error = errno;
        dropDraft(folder, draft);
    }
    if (inPlace) {
        error = 0;
        step = writeWhole(now.fd, text) ? Step::Done : Step::Failed;
        if (step != Step::Done)
            error = errno;
    }
    return step == Step::Done ? Outcome::Done : failed(outcomeOf(step));
}

// What the saves of every program in the folder have got to: the file under the name, which
// each save replaces, and who holds the folder's lock (from /proc/locks, where there is
// one). From the path alone, so that another thread may ask while a save runs here.
std::string SmallFile::progressMark() const
{
    std::string where, leaf;
    if (!resolve(path, where, leaf))
        return {};
    std::string mark;
    struct stat info;
    if (fstatat(AT_FDCWD, (where == "." ? leaf : where + leaf).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        mark = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":"
            + std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec) + ":"
            + std::to_string(info.st_size);
    if (stat(where.c_str(), &info) != 0)
        return mark;
    char id[64];
    std::snprintf(id, sizeof id, " %02x:%02x:%lu ", major(info.st_dev), minor(info.st_dev),
        static_cast<unsigned long>(info.st_ino));
    // The kernel lists /proc/locks by position, so a lock of another program coming or going
    // between two reads can skip or repeat a line of ours: the holders of two readings
    // together, each once, in order.
    std::set<std::string> holders;
    for (int reading = 0; reading < 2; ++reading) {
        FILE* locks = std::fopen("/proc/locks", "re");
        if (!locks)
            break;
        char line[512];
        while (std::fgets(line, sizeof line, locks)) {
            // The lock's holders, not those waiting for it ("->"); without the line's number,
            // which other locks coming and going change.
            char kind[32], access[32];
            long holder = 0;
            if (std::strstr(line, id) && !std::strstr(line, "->")
                && std::sscanf(line, "%*d: %31s %*s %31s %ld", kind, access, &holder) == 3)
                holders.insert(std::string(kind) + " " + access + " " + std::to_string(holder));
        }
        std::fclose(locks);
    }
    for (const std::string& holder : holders)
        mark += " " + holder;
    return mark;
}
