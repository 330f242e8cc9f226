#pragma once
// The plain part of the test support: files, temporary folders, users and processes. It
// needs no X server and links no X or GL, so any test program may use it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A fresh temporary directory, loftline-XXXXXX under TMPDIR (/tmp when it is unset), removed
// by the caller with removeTree. Every temporary folder of the tests is made here:
// scripts/test points TMPDIR at a folder of the run's own, removed when the run ends,
// however it ends.
std::string makeTempDir();
// Removes a tree, giving back first whatever permissions a test took away; links are
// removed, never followed.
void removeTree(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// The whole file; empty if it cannot be read.
std::string readFile(const std::string& path);
// The names in a folder, sorted; none for a folder that is not there.
std::vector<std::string> namesIn(const std::string& folder);
// The times a preloaded shim noted in its log (tests/support/frame_log_shim.c: 8 bytes of
// CLOCK_MONOTONIC nanoseconds each), those at or after `from`, in the order noted.
std::vector<std::int64_t> loggedTimes(const std::string& log, std::int64_t from = 0);
// A moment of the steady clock in the shims' terms.
std::int64_t steadyNanos(std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now());

// A fresh temporary directory for the scope, removed on every way out of it.
class TemporaryFolder {
public:
    TemporaryFolder() : path(makeTempDir()) {}
    ~TemporaryFolder()
    {
        if (!path.empty())
            removeTree(path);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string path;  // empty if none could be made
};

// Runs a command line through the shell and returns its standard output.
std::string capture(const std::string& command);
// Polls every 50 ms until done() holds or the patience runs out; done()'s last answer.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds patience);

// The user a permission test acts as. Root reads and writes anything, so as root that is
// "nobody"; any other user is that user.
struct TestPlayer {
    uid_t uid;
    gid_t gid;
    std::string name;
    bool switched;  // another user than the one running the test
};
// None as root on a system without "nobody".
std::optional<TestPlayer> testPlayer();
// Runs body as the player: in this process if that is this user, else in a child that has
// become it (its groups dropped). The body's result, or the child's exit status; 90 for no
// player, 91 if the child could not become it.
int runAsPlayer(const std::function<int()>& body);
// The same for a body of gtest assertions: a child's failures come back as failures here.
void runAsPlayerChecked(const std::function<void()>& body);
// In a forked child that goes on to exec: drops the groups and becomes the player; false
// if it could not.
bool becomePlayer(const TestPlayer& player);
// Makes a path (a link itself, not what it names) the player's, with the player's group;
// nothing to do when the player is this user. False with no player or on failure.
bool giveToPlayer(const std::string& path);
// The command line that runs program as the player, groups cleared (setpriv's), for a
// process started by another's hand: the game under GameProcess, say.
std::vector<std::string> commandAsPlayer(const TestPlayer& player, const std::string& program);
