#pragma once
// Processor time from a /proc stat file (a process's or one thread's).
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

struct ProcStat {
    std::string name;       // what stands between the parentheses
    double seconds = -1.0;  // user plus system time; negative if the file could not be read
};

inline ProcStat readProcStat(const std::string& path)
{
    ProcStat result;
    std::ifstream stat(path);
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return result;
    result.name = text.substr(open + 1, close - open - 1);
    // Fields 14 and 15 (counted from 1, the pid) are user and system time in clock ticks.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoul(field);
        if (i == 15)
            stime = std::stoul(field);
    }
    result.seconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    return result;
}

// Processor seconds of a process's llvmpipe threads, which rasterise what its main thread
// sends, and how many there are; tasks is a /proc/PID/task folder.
inline double rasteriserSeconds(const std::string& tasks, int* threads = nullptr)
{
    double seconds = 0.0;
    int count = 0;
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* task = readdir(dir)) {
            if (task->d_name[0] == '.')
                continue;
            ProcStat stat = readProcStat(tasks + "/" + task->d_name + "/stat");
            if (stat.seconds < 0.0 || stat.name.compare(0, 8, "llvmpipe") != 0)
                continue;
            seconds += stat.seconds;
            ++count;
        }
        closedir(dir);
    }
    if (threads)
        *threads = count;
    return seconds;
}
