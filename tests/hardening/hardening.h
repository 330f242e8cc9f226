#pragma once
// What the hardening tests share: the opt-in for the long variants, the heap and resident
// size of this process, a working folder of one's own, a program another user can reach,
// and a sound layer that only counts.
#include "audio/sound.h"
#include "audio/sound_layer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define LOFTLINE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOFTLINE_ASAN 1
#endif
#endif

#ifdef LOFTLINE_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

// LOFTLINE_LONG_TESTS=1 asks for the long soaks and the long fuzzing.
inline bool longTests()
{
    const char* value = std::getenv("LOFTLINE_LONG_TESTS");
    return value && std::string(value) == "1";
}

inline bool underAddressSanitizer()
{
#ifdef LOFTLINE_ASAN
    return true;
#else
    return false;
#endif
}

// Bytes the program holds on the heap now. Under AddressSanitizer, its allocator's count,
// which leaves out the quarantine of freed blocks.
inline std::size_t heapInUse()
{
#ifdef LOFTLINE_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Resident set size, from /proc/self/statm.
inline std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A program copied where another user ("nobody") can run it even when the checkout is
// closed to them (a clone in root's home, or under a home of mode 0700): a new temporary
// folder of mode 0755 (under /tmp, or the folder scripts/test opens to everyone as /tmp
// is), removed with the copy at the end of the scope.
class ReachableCopy {
public:
    explicit ReachableCopy(const std::string& original) : folder(makeTempDir())
    {
        if (folder.empty())
            return;
        const std::string copy = folder + "/" + std::filesystem::path(original).filename().string();
        std::error_code error;
        std::filesystem::copy_file(original, copy, error);
        if (!error && chmod(folder.c_str(), 0755) == 0 && chmod(copy.c_str(), 0755) == 0)
            program = copy;
    }
    ~ReachableCopy()
    {
        if (!folder.empty())
            removeTree(folder);
    }
    ReachableCopy(const ReachableCopy&) = delete;
    ReachableCopy& operator=(const ReachableCopy&) = delete;

    std::string program;  // the copy; empty if it could not be made

private:
    std::string folder;
};

// A fresh temporary folder that is the working directory for the scope.
class WorkingFolder {
public:
    WorkingFolder() : path(makeTempDir())
    {
        previous = std::filesystem::current_path();
        std::filesystem::create_directories(path / "data");
        std::filesystem::current_path(path);
    }
    ~WorkingFolder()
    {
        std::error_code error;
        std::filesystem::current_path(previous, error);
        // A test may leave a folder read-only, which only root could empty as it is.
        if (!path.empty())
            removeTree(path);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    std::filesystem::path path;

private:
    std::filesystem::path previous;
};

// Sends this process's stdout and stderr to a file for the scope; printed() reads it.
class CapturedOutput {
public:
    CapturedOutput()
    {
        std::fflush(nullptr);
        std::FILE* file = std::tmpfile();
        sink = file ? dup(fileno(file)) : -1;
        if (file)
            std::fclose(file);
        for (int i = 0; i < 2; ++i) {
            saved[i] = dup(streams[i]);
            dup2(sink, streams[i]);
        }
    }
    ~CapturedOutput() { restore(); }
    std::string printed()
    {
        restore();
        std::string text;
        char buffer[4096];
        lseek(sink, 0, SEEK_SET);
        for (ssize_t n; (n = read(sink, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

private:
    void restore()
    {
        std::fflush(nullptr);
        for (int i = 0; i < 2; ++i)
            if (saved[i] >= 0) {
                dup2(saved[i], streams[i]);
                close(saved[i]);
                saved[i] = -1;
            }
    }
    const int streams[2] = {STDOUT_FILENO, STDERR_FILENO};
    int saved[2] = {-1, -1};
    int sink = -1;
};

// Counts the plays of each sound and keeps nothing else, so an hour of play costs it no
// memory. Its samples are stand-in files whose bytes are their own paths; put them in
// place with writeStandInSounds() before initSound().
class CountingSoundLayer : public SoundLayer {
public:
    bool createSystem() override { return true; }
    bool getVersion(std::uint32_t* version) override
    {
        *version = soundLayerVersion;
        return true;
    }
    bool init(int) override { return true; }
    bool createSample(const void* bytes, std::size_t length, LayerSound** sample) override
    {
        paths.emplace_back(static_cast<const char*>(bytes), length);
        *sample = reinterpret_cast<LayerSound*>(&paths.back());
        return true;
    }
    bool setOneShot(LayerSound*) override { return true; }
    bool createStream(const char*, LayerSound**) override { return false; }
    bool play(LayerSound* sound, LayerChannel* channel) override
    {
        ++plays[*reinterpret_cast<const std::string*>(sound)];
        *channel = 0;
        return true;
    }
    bool setPriority(LayerChannel, int) override { return true; }
    bool setVolume(LayerChannel, float) override { return true; }

    int played(const char* path) const
    {
        auto found = plays.find(path);
        return found == plays.end() ? 0 : found->second;
    }

    static void writeStandInSounds()
    {
        std::filesystem::create_directories("data/sound");
        for (const char* path : {airSound, bonusSound, crashSound, gameOverSound, menuGoSound,
                                 menuSelectSound})
            std::ofstream(path, std::ios::binary) << path;
    }

private:
    std::deque<std::string> paths;  // a deque, so handles stay put
    std::map<std::string, int> plays;
};
