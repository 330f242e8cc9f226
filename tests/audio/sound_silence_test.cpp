// Without a sound device the game starts as quietly as with one: the bank, SDL and every
// library under it print nothing, whichever audio driver SDL is told or left to pick.
#include "audio/sound.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Runs the game's whole use of sound in a child, from the given folder, with stdout and
// stderr going to one file; answers what was printed.
std::string printedBySound(const char* driver, const fs::path& folder) {
    const TemporaryFolder outputFolder;
    if (outputFolder.path.empty()) {
        ADD_FAILURE() << "no temporary folder for the output";
        return {};
    }
    const std::string output = outputFolder.path + "/printed.txt";
    std::fflush(nullptr);  // nothing of ours may be left buffered for the child to flush
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return {};
    }
    if (child == 0) {
        const int sink = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (sink < 0 || dup2(sink, STDOUT_FILENO) < 0 || dup2(sink, STDERR_FILENO) < 0) _exit(90);
        if (driver)
            setenv("SDL_AUDIODRIVER", driver, 1);
        else
            unsetenv("SDL_AUDIODRIVER");
        if (chdir(folder.c_str()) != 0) _exit(91);
        initSound();
        startMusic();
        for (const char* path : {airSound, bonusSound, crashSound, gameOverSound, menuGoSound,
                                 menuSelectSound, crashSound})
            playSound(path);
        std::exit(0);  // through atexit, so closing the output is heard too
    }
    int status = 0;
    const bool waited = waitpid(child, &status, 0) == child;
    const std::string printed = readFile(output);
    EXPECT_TRUE(waited && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "child status " << status;
    return printed;
}

struct Driver {
    const char* name;
    const char* value;  // SDL_AUDIODRIVER; nullptr leaves SDL to its own order
};

void PrintTo(const Driver& c, std::ostream* out) { *out << c.name; }

class SoundSilence : public testing::TestWithParam<Driver> {};

// This machine has no sound card and no sound server; with the dummy driver the shipped
// files are decoded and played as well.
TEST_P(SoundSilence, StartsAndPlaysWithoutAWord) {
    EXPECT_EQ(printedBySound(GetParam().value, LOFTLINE_TEST_ROOT), "");
}

INSTANTIATE_TEST_SUITE_P(Drivers, SoundSilence,
                         testing::Values(Driver{"sdlDefault", nullptr}, Driver{"alsa", "alsa"},
                                         Driver{"pulseaudio", "pulseaudio"},
                                         Driver{"pipewire", "pipewire"}, Driver{"sndio", "sndio"},
                                         Driver{"jack", "jack"}, Driver{"dsp", "dsp"},
                                         Driver{"dummy", "dummy"}),
                         [](const testing::TestParamInfo<Driver>& info) {
                             return std::string(info.param.name);
                         });

// Decoders complain about damaged data on stderr by themselves.
TEST(SoundSilenceDamaged, FilesAreRefusedWithoutAWord) {
    const TemporaryFolder temporary;
    ASSERT_FALSE(temporary.path.empty());
    const fs::path folder = temporary.path;
    fs::create_directories(folder / "data/sound");
    std::mt19937 noise(7);
    std::string junk(4000, '\0');
    for (char& c : junk) c = static_cast<char>(noise());
    // Each begins like its format and goes wrong at once.
    const std::pair<const char*, std::string> files[] = {
        {airSound, "ID3" + junk},
        {bonusSound, "RIFF" + junk},
        {crashSound, "\xff\xfb" + junk},  // an MP3 frame header in a .wav
        {gameOverSound, std::string("RIFF\x10\0\0\0WAVE", 12) + junk},
        {menuGoSound, "ID3\x04" + junk},
        {menuSelectSound, junk},
        {musicPath, "IMPM" + junk},
    };
    for (const auto& [path, bytes] : files)
        std::ofstream(folder / path, std::ios::binary) << bytes;

    EXPECT_EQ(printedBySound("dummy", folder), "");
}

}  // namespace
