#pragma once
// A save as the tests see it: started as Enter starts it, and waited for; and a full disk.
#include "ui/highscores.h"

#include <sys/resource.h>

#include <csignal>

inline void saveAndWait()
{
    saveHighScores();
    awaitSave(-1);
}

// A full disk for as long as it stands: no file may grow past a few bytes.
class FullDisk {
public:
    FullDisk()
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit tiny = saved;
        tiny.rlim_cur = fullDiskBytes;
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    static constexpr rlim_t fullDiskBytes = 8;
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};
