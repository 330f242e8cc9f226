#pragma once
// A small file of the player's that a program reads at start-up and later replaces whole,
// only where its name led at start-up. Links are resolved once, when the file is opened;
// what they led to (the folder, held open, and the name in it) is the only place ever
// written, and only while the name still leads there: a link planted or changed since is
// never followed. The file there may have been replaced whole since (by another copy of
// the program, say). Whatever stops the program, the file holds the old contents or the
// new, and a writer that follows another under the lock sees what that one wrote.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

class SmallFile {
public:
    enum class Reading { Read, Missing, Unread };
    enum class Outcome {
        Done,
        Refused,  // the file may not be written, or is no plain file
        Moved,    // the name no longer leads where it did, or something new stands there
        Failed,   // writing failed (a full disk, say); the old file is as it was
    };
    // Given what the file holds now (nullptr where there is none), gives the new contents.
    using Compose = std::function<void(const std::string* now, std::string& text)>;

    // Nothing is touched until open or replace.
    SmallFile(const char* path, std::size_t readLimit);
    ~SmallFile();
    SmallFile(const SmallFile&) = delete;
    SmallFile& operator=(const SmallFile&) = delete;

    // Finds where the path leads now, removes leftovers of saves that were cut short there,
    // and reads at most readLimit bytes of the file. Missing: no file (or no folder for one).
    Reading open(std::string& bytes);
    // Asks compose for the new contents from the file as it is, writes and syncs them beside
    // it, then under a lock on the folder reads the file again, asks compose again only if it
    // changed (writing again only if the contents differ), and renames them into its place.
    // compose may be called twice and should give the same for the same file. The lock is
    // waited for as long as another save holds it. Without an open before, the place is
    // found now; a folder that was missing at open is looked for again.
    // A save given up on while it waited for the lock (`givenUp` set) ends as Failed once it
    // has the lock, writing nothing.
    Outcome replace(const Compose& compose, const std::atomic<bool>* givenUp = nullptr);
    // Why the last replace was not Done: the system's reason, as strerror gives it.
    std::string reason() const;
    // The file's path from the root, as the last open or replace found it.
    const std::string& where() const { return place; }
    // A mark of how far the saves in the folder have got (the file under the name, the lock's
    // holder): while it changes, they move on. From the path alone; any thread may ask.
    std::string progressMark() const;
    // Test seam: named temporary files, as on file systems that cannot make unnamed ones.
    void useNamedTemporaries(bool named);
    // Test seam: the place forgotten, as in a new process (tests move between folders).
    void forget();

private:
    bool locate();
    bool locateNew();
    bool stillLeadsHere() const;
    void removeLeftovers() const;

    std::string path;
    std::size_t limit;
    int folder = -1;
    std::string name;
    bool located = false;
    bool namedTemporaries = false;
    std::string place;
    int error = 0;
};
