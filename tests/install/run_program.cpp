/*
 * Runs a program in a forked child whose stdout and stderr share one pipe, and reads that pipe to
 * its end before waiting, so that a child with much output cannot block on a full pipe.
 */
#include "run_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

Finished runProgram(const std::vector<std::string>& argv, const std::string& cwd,
    const std::vector<std::pair<std::string, std::string>>& env)
{
    Finished result;
    int out[2];
    if (argv.empty() || pipe(out) != 0)
        return result;
    std::vector<std::string> args = argv;
    std::vector<char*> list;
    // The pointers lead into args, which must stay unchanged until execvp.
    for (std::string& arg : args)
        list.push_back(arg.data());
    list.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[1]);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        for (const auto& [name, value] : env) {
            if (name[0] == '-')
                unsetenv(name.c_str() + 1);
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        execvp(list[0], list.data());
        _exit(127);
    }
    // While the parent held this end open, read would never report the end.
    close(out[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        result.output.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int st = 0;
    // Signal 9 gives 137; a failed fork leaves -1.
    if (pid > 0 && waitpid(pid, &st, 0) == pid)
        result.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return result;
}
