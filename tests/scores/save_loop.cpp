// Savers to be killed at random moments, started from one process so that each costs a
// fork instead of a program's start.
//   save_loop COUNTER [named]   COUNTER: a file of 8 bytes, the number of saves completed;
//                               named: the temporary files have names from the start
// Reads commands from stdin, a line each: "spin MICROS" or "sleep MICROS". For each it forks
// a saver, which loads the file and saves tables A and B in turn, starting with the other
// one, until it is killed; once the saver is about to save, this process waits the time
// given (on the processor, or asleep), kills it with SIGKILL and reaps it, and answers a
// line: "killed", or "ended STATUS" when the saver ended by itself (3: the file it loaded
// was neither table). Ends with 0 at the end of its input.
#include "score_tables.h"
#include "score_save.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

// The saver, in the forked child: tells `ready` once it has loaded the table.
[[noreturn]] void saveOverAndOver(volatile std::int64_t* saves, int ready)
{
    loadHighScores();
    const bool wasA = tableIs(tableA);
    if (!wasA && !tableIs(tableB))
        _exit(3);
    if (write(ready, "r", 1) != 1)
        _exit(2);
    close(ready);
    for (bool a = !wasA;; a = !a) {
        setTable(a ? tableA : tableB);
        saveAndWait();
        *saves = *saves + 1;
    }
}

// One saver, killed the given time after it is about to save: "killed" or "ended STATUS".
std::string killOne(volatile std::int64_t* saves, bool spin, std::chrono::microseconds after)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "ended -1";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        saveOverAndOver(saves, fds[1]);
    }
    close(fds[1]);
    char byte = 0;
    const bool ready = pid > 0 && read(fds[0], &byte, 1) == 1;
    close(fds[0]);
    if (pid < 0)
        return "ended -1";
    if (ready) {
        const auto until = std::chrono::steady_clock::now() + after;
        if (spin) {
            while (std::chrono::steady_clock::now() < until) {
            }
        } else {
            std::this_thread::sleep_until(until);
        }
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return "killed";
    return "ended " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

}

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
        return 2;
    useNamedSaveTemporaries(argc == 3 && std::string(argv[2]) == "named");
    const int fd = open(argv[1], O_RDWR);
    void* shared = fd < 0 ? MAP_FAILED
                          : mmap(nullptr, sizeof(std::int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (shared == MAP_FAILED)
        return 2;
    volatile std::int64_t* saves = static_cast<std::int64_t*>(shared);

    std::string how;
    long long micros = 0;
    while (std::cin >> how >> micros) {
        const std::string answer = killOne(saves, how == "spin", std::chrono::microseconds(micros));
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
    }
    return 0;
}
