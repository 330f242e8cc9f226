#pragma once
// The damage a sound file meets on a player's disk, one file at a time: gone, empty, cut
// off halfway through a copy, overwritten with noise, or not a file at all: a named pipe
// (which nobody writes to) or a directory under its name.
#include "audio/sound.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#ifndef LOFTLINE_SOURCE_DIR
#error "LOFTLINE_SOURCE_DIR must name the repository"
#endif

enum class SoundFault { Missing, Empty, Half, Noise, Fifo, Directory };

inline const char* faultName(SoundFault fault)
{
    switch (fault) {
    case SoundFault::Missing: return "missing";
    case SoundFault::Empty: return "empty";
    case SoundFault::Half: return "half";
    case SoundFault::Noise: return "noise";
    case SoundFault::Fifo: return "fifo";
    case SoundFault::Directory: return "directory";
    }
    return "?";
}

// The seven files, in the order of audio/sound.h; the last is the music.
inline const std::vector<const char*>& soundFiles()
{
    static const std::vector<const char*> files = {
        airSound, bonusSound, crashSound, gameOverSound, menuGoSound, menuSelectSound, musicPath};
    return files;
}

inline bool isMusic(const char* path)
{
    return path == musicPath;
}

struct FaultCase {
    const char* file;  // one of the constants of audio/sound.h
    SoundFault fault;
};

inline std::string caseName(const FaultCase& c)
{
    std::string name = std::filesystem::path(c.file).filename().string() + "_" + faultName(c.fault);
    for (char& ch : name)
        if (ch == '.' || ch == '-')
            ch = '_';
    return name;
}

inline void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << caseName(c);
}

// Every file with every fault.
inline std::vector<FaultCase> allFaultCases()
{
    std::vector<FaultCase> cases;
    for (const char* file : soundFiles())
        for (SoundFault fault : {SoundFault::Missing, SoundFault::Empty, SoundFault::Half,
                 SoundFault::Noise, SoundFault::Fifo, SoundFault::Directory})
            cases.push_back({file, fault});
    return cases;
}

inline std::string shippedBytes(const char* path)
{
    return readFile((std::filesystem::path(LOFTLINE_SOURCE_DIR) / path).string());
}

// Copies the shipped sounds into folder/data/sound and damages the one file of the case.
inline void layOutSounds(const std::filesystem::path& folder, const FaultCase& c)
{
    std::filesystem::create_directories(folder / "data/sound");
    for (const char* path : soundFiles()) {
        std::string bytes = shippedBytes(path);
        ASSERT_FALSE(bytes.empty()) << path;
        if (path == c.file) {
            switch (c.fault) {
            case SoundFault::Missing: continue;
            case SoundFault::Fifo:
                ASSERT_EQ(mkfifo((folder / path).c_str(), 0644), 0) << path;
                continue;
            case SoundFault::Directory:
                std::filesystem::create_directory(folder / path);
                continue;
            case SoundFault::Empty: bytes.clear(); break;
            case SoundFault::Half: bytes.resize(bytes.size() / 2); break;
            case SoundFault::Noise: {
                std::mt19937 noise(static_cast<std::uint32_t>(bytes.size()));
                for (char& b : bytes)
                    b = static_cast<char>(noise());
                break;
            }
            }
        }
        std::ofstream(folder / path, std::ios::binary) << bytes;
    }
}
