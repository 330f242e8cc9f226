#pragma once
// An X server of the test's own on a free display, made this process's DISPLAY for as long
// as it runs: the game started from here, the X tools and a ScreenReader made after it all
// meet that server and nothing else. Tests with one each may run beside each other. What
// draws on it in software draws in one thread (LP_NUM_THREADS=0, unless already set).
//
// The one way a test gets a server: Xvfb with -displayfd (it picks a free number itself),
// -noreset (a client arriving while the server resets after the last one left could not
// connect), -nolisten tcp, and a screen no larger than the test needs. A server that does
// not come up is tried again; one that never does says why in failure(), so a test stops
// on that rather than blaming the game.
#include <optional>
#include <string>
#include <sys/types.h>

// The screen of a test that plays the game and reads its menus, table and road: small, as
// the game fills it and draws it in software beside other tests.
constexpr int playScreenWidth = 640;
constexpr int playScreenHeight = 360;

class PrivateDisplay {
public:
    PrivateDisplay(int width, int height);
    // Stops the server, gives DISPLAY back its old value and removes the server's folder.
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N", or empty if the server did not start.
    const std::string& name() const { return display; }
    // Empty while the server runs; else what went wrong, with the server's log.
    std::string failure() const;
    // What the server printed so far.
    std::string log() const;
    pid_t serverId() const { return pid; }
    // Ends the server with the signal now, as a test of losing it does; DISPLAY still names
    // it until the end of the scope.
    void stopServer(int signal);
    // The newest of this process's servers still running, or none.
    static const PrivateDisplay* current();

private:
    bool start(const std::string& screen);
    void stop();

    std::string display;
    std::optional<std::string> saved;  // DISPLAY before
    std::string dir;                   // holds the server's log
    std::string problem;
    bool setThreads = false;  // LP_NUM_THREADS set here
    pid_t pid = -1;
    // The server's socket in /tmp/.X11-unix as it made it, for removing after a server
    // stopped with a signal it cannot clean up after (SIGKILL).
    std::string socketPath;
    ino_t socketInode = 0;
    const PrivateDisplay* before = nullptr;  // current() when this one came
};

// A failed start of the game, told with everything there is to tell: the game's own log and,
// when its X server is in doubt, the server's.
std::string startFailure(const std::string& gameLog, const PrivateDisplay* server = nullptr);
