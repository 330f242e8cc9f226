// libFuzzer target for the score-file loader. Each input becomes "data/scores.dat" and is
// loaded over a table whose every byte is set; whatever the loader makes of it has to be
// a table of terminated initials that saves and loads back unchanged.
#include "ui/highscores.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Table {
    std::int32_t scores[highScoreRows];
    char initials[highScoreRows][initialsSize];

    bool operator==(const Table& other) const
    {
        return std::memcmp(scores, other.scores, sizeof scores) == 0
            && std::memcmp(initials, other.initials, sizeof initials) == 0;
    }
};

Table current()
{
    Table t;
    std::memcpy(t.scores, highScores, sizeof t.scores);
    std::memcpy(t.initials, highScoreInitials, sizeof t.initials);
    return t;
}

// Rows the loader does not reach keep these, so they show.
void fill(char letter, std::int32_t value)
{
    for (int row = 0; row < highScoreRows; ++row) {
        std::memset(highScoreInitials[row], letter, initialsSize - 1);
        highScoreInitials[row][initialsSize - 1] = '\0';
        highScores[row] = value + row;
    }
}

void print(const char* what, const Table& t)
{
    std::fprintf(stderr, "%s:\n", what);
    for (int row = 0; row < highScoreRows; ++row) {
        std::fprintf(stderr, "  ");
        for (char c : t.initials[row])
            std::fprintf(stderr, "%02x ", static_cast<unsigned char>(c));
        std::fprintf(stderr, " %d\n", t.scores[row]);
    }
}

// A folder of its own for the run, on tmpfs when there is one: every input is saved, and
// a save syncs the file and the folder. Entered for each input and left after it, so that
// libFuzzer finds its corpus and writes its findings where it was started.
int folder = -1;
int started = -1;

bool makeFolder()
{
    const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/loftline-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return false;
    static const std::string path = pattern;
    std::atexit([] { std::filesystem::remove_all(path); });
    folder = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    started = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return folder >= 0 && started >= 0 && mkdirat(folder, "data", 0755) == 0;
}

// Back where libFuzzer started, so that it writes the input that failed there.
[[noreturn]] void fail()
{
    if (fchdir(started) != 0) {
    }
    std::abort();
}

class InFolder {
public:
    InFolder()
    {
        if (fchdir(folder) != 0)
            std::abort();
    }
    ~InFolder()
    {
        if (fchdir(started) != 0)
            std::abort();
    }
};

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = makeFolder();
    if (!ready)
        std::abort();
    InFolder in;
    {
        std::ofstream out("data/scores.dat", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    fill('Q', 77);
    loadHighScores();
    const Table loaded = current();
    for (int row = 0; row < highScoreRows; ++row)
        if (loaded.initials[row][initialsSize - 1] != '\0') {
            print("unterminated initials", loaded);
            fail();
        }

    saveHighScores();
    fill('W', -5);
    loadHighScores();
    const Table reloaded = current();
    if (!(reloaded == loaded)) {
        print("loaded", loaded);
        print("saved and loaded again", reloaded);
        fail();
    }
    return 0;
}
