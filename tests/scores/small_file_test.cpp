// platform/small_file on real files: read at start-up, then replaced whole only where the
// name led then, whatever was done to the folder in between; and two writers that take
// turns under the lock.
#include "hardening.h"
#include "test_files.h"

#include "platform/small_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Reading = SmallFile::Reading;
using Outcome = SmallFile::Outcome;

constexpr std::size_t limit = 4096;

void put(const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    chmod(path.c_str(), mode);
}

// What stands under a name, as a test can compare it: "file <bytes>", "link <target>",
// "folder" or "nothing".
std::string what(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return "nothing";
    if (S_ISLNK(info.st_mode))
        return "link " + fs::read_symlink(path).string();
    if (S_ISDIR(info.st_mode))
        return "folder";
    return "file " + readFile(path);
}

// Another program's save: a whole new file renamed over the old one.
void renamedOver(const std::string& path, const std::string& bytes)
{
    put(path + ".new", bytes);
    fs::rename(path + ".new", path);
}

void plantLink(const std::string& path, const std::string& target)
{
    fs::remove(path);
    fs::create_symlink(target, path);
}

const std::string victim = "elsewhere/victim";
const std::string victimBytes = "the player's own file\n";

struct Case {
    const char* name;
    std::function<void()> before;  // the folder at start-up
    Reading reading;
    std::string read;              // the bytes read at start-up
    std::function<void()> later;   // done between start-up and the save
    Outcome outcome;
    std::string seen;              // what the save found, "-" for no file
    std::vector<std::pair<std::string, std::string>> after;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class SmallFileCase : public testing::TestWithParam<Case> {};

// The file is read, something happens to the folder, and the save writes "new" where it
// may, having been shown what is there now; the victim, a file of the player's that a
// planted link names, is never touched.
TEST_P(SmallFileCase, TheSaveGoesOnlyWhereTheNameLedAtStartUp)
{
    const Case& c = GetParam();
    WorkingFolder folder;
    fs::create_directory("elsewhere");
    put(victim, victimBytes);
    c.before();

    SmallFile file("data/scores.dat", limit);
    std::string bytes;
    EXPECT_EQ(file.open(bytes), c.reading);
    EXPECT_EQ(bytes, c.read);
    c.later();
    std::string seen = "(compose not called)";
    EXPECT_EQ(file.replace([&](const std::string* now, std::string& text) {
        seen = now ? *now : "-";
        text = "new\n";
    }),
        c.outcome);
    EXPECT_EQ(seen, c.seen);
    for (const auto& [path, expected] : c.after)
        EXPECT_EQ(what(path), expected) << path;
    EXPECT_EQ(what(victim), "file " + victimBytes) << "the victim";
    for (const char* where : {"data", "elsewhere"})
        for (const std::string& name : namesIn(where))
            EXPECT_EQ(name.find(".loftline-save-"), std::string::npos) << where << "/" << name;
}

const auto nothing = [] {};
const auto plainFile = [] { put("data/scores.dat", "old\n"); };
const auto linkElsewhere = [] {
    put("elsewhere/scores.dat", "old\n");
    fs::create_symlink("../elsewhere/scores.dat", "data/scores.dat");
};
const std::string toVictim = "../" + victim;

INSTANTIATE_TEST_SUITE_P(Places, SmallFileCase,
    testing::Values(
        Case{"APlainFile", plainFile, Reading::Read, "old\n", nothing, Outcome::Done, "old\n",
            {{"data/scores.dat", "file new\n"}}},
        Case{"ALinkAtStartUp", linkElsewhere, Reading::Read, "old\n", nothing, Outcome::Done, "old\n",
            {{"data/scores.dat", "link ../elsewhere/scores.dat"}, {"elsewhere/scores.dat", "file new\n"}}},
        Case{"ALinkPlantedLater", plainFile, Reading::Read, "old\n", [] { plantLink("data/scores.dat", toVictim); },
            Outcome::Moved, "(compose not called)", {{"data/scores.dat", "link " + toVictim}}},
        Case{"ALinkChangedLater", linkElsewhere, Reading::Read, "old\n",
            [] { plantLink("data/scores.dat", toVictim); }, Outcome::Moved, "(compose not called)",
            {{"data/scores.dat", "link " + toVictim}, {"elsewhere/scores.dat", "file old\n"}}},
        Case{"ALinkPlantedLaterWhereTheLinkLed", linkElsewhere, Reading::Read, "old\n",
            [] { plantLink("elsewhere/scores.dat", "victim"); }, Outcome::Moved, "(compose not called)",
            {{"elsewhere/scores.dat", "link victim"}}},
        Case{"TheFolderLinkedElsewhereLater", plainFile, Reading::Read, "old\n",
            [] {
                fs::rename("data", "data.old");
                fs::create_directory_symlink("elsewhere", "data");
                put("elsewhere/scores.dat", "theirs\n");
            },
            Outcome::Moved, "(compose not called)",
            {{"data.old/scores.dat", "file old\n"}, {"elsewhere/scores.dat", "file theirs\n"}}},
        // Another game's save in between: a new file in the same place is fine.
        Case{"TheFileSwappedForAnother", plainFile, Reading::Read, "old\n",
            [] { renamedOver("data/scores.dat", "theirs\n"); }, Outcome::Done, "theirs\n",
            {{"data/scores.dat", "file new\n"}}},
        Case{"TheFileRemoved", plainFile, Reading::Read, "old\n", [] { fs::remove("data/scores.dat"); },
            Outcome::Done, "-", {{"data/scores.dat", "file new\n"}}},
        Case{"AMissingFile", nothing, Reading::Missing, "", nothing, Outcome::Done, "-",
            {{"data/scores.dat", "file new\n"}}},
        Case{"AMissingFileWithALinkPlantedLater", nothing, Reading::Missing, "",
            [] { plantLink("data/scores.dat", toVictim); }, Outcome::Moved, "(compose not called)",
            {{"data/scores.dat", "link " + toVictim}}},
        Case{"AMissingFileWithADanglingLinkPlantedLater", nothing, Reading::Missing, "",
            [] { plantLink("data/scores.dat", "../elsewhere/new"); }, Outcome::Moved, "(compose not called)",
            {{"data/scores.dat", "link ../elsewhere/new"}, {"elsewhere/new", "nothing"}}},
        Case{"ADanglingLinkAtStartUp", [] { fs::create_symlink("../elsewhere/scores.dat", "data/scores.dat"); },
            Reading::Missing, "", nothing, Outcome::Done, "-",
            {{"data/scores.dat", "link ../elsewhere/scores.dat"}, {"elsewhere/scores.dat", "file new\n"}}},
        Case{"AFolderInItsPlaceLater", plainFile, Reading::Read, "old\n",
            [] {
                fs::remove("data/scores.dat");
                fs::create_directory("data/scores.dat");
            },
            Outcome::Refused, "(compose not called)", {{"data/scores.dat", "folder"}}},
        Case{"TheFolderGone", plainFile, Reading::Read, "old\n", [] { fs::remove_all("data"); }, Outcome::Moved,
            "(compose not called)", {{"data", "nothing"}}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A folder the player may not write: the file is written in place, through the descriptor
// opened without following links; without a file nothing can be saved.
TEST(SmallFile, AReadOnlyFolderTakesTheContentsInPlace)
{
    WorkingFolder folder;
    ASSERT_EQ(chmod(folder.path.c_str(), 0755), 0);
    put("data/scores.dat", "old contents, longer than the new\n", 0666);
    fs::create_directory("other");
    ASSERT_EQ(chmod("other", 0555), 0);
    ASSERT_EQ(chmod("data", 0555), 0);
    struct stat before;
    ASSERT_EQ(stat("data/scores.dat", &before), 0);

    const int status = runAsPlayer([] {
        SmallFile file("data/scores.dat", limit);
        SmallFile none("other/scores.dat", limit);
        std::string bytes;
        if (file.open(bytes) != Reading::Read || none.open(bytes) != Reading::Missing)
            return 1;
        std::string seen;
        if (file.replace([&](const std::string* now, std::string& text) {
                seen = now ? *now : "-";
                text = "new\n";
            }) != Outcome::Done
            || seen != "old contents, longer than the new\n")
            return 2;
        if (none.replace([](const std::string*, std::string& text) { text = "new\n"; }) != Outcome::Refused)
            return 3;
        return 0;
    });
    EXPECT_EQ(status, 0);
    struct stat after;
    ASSERT_EQ(stat("data/scores.dat", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
    EXPECT_EQ(what("data/scores.dat"), "file new\n");
    EXPECT_EQ(namesIn("data"), std::vector<std::string>{"scores.dat"});
    EXPECT_EQ(namesIn("other"), std::vector<std::string>{});
    chmod("data", 0755);
    chmod("other", 0755);
}

// Lines "writer count", one for every save of either writer: none may be missing, and
// every look at the file finds whole lines only.
bool wellFormed(const std::string& bytes, std::set<std::string>* lines)
{
    if (!bytes.empty() && bytes.back() != '\n')
        return false;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        int writer = 0, count = 0;
        char end = 0;
        if (std::sscanf(line.c_str(), "%d %d%c", &writer, &count, &end) != 2)
            return false;
        if (lines)
            lines->insert(line);
    }
    return true;
}

struct WritersCase {
    const char* name;
    bool named;
    bool inPlace;  // the folder read-only to the writers
};

void PrintTo(const WritersCase& c, std::ostream* out)
{
    *out << c.name;
}

class TwoWriters : public testing::TestWithParam<WritersCase> {};

// Two processes that each add a line to what the file holds now, many times over and at
// the same moments: every line of both is there at the end.
TEST_P(TwoWriters, UnderTheLockNeitherLosesTheOthersSave)
{
    const WritersCase c = GetParam();
    WorkingFolder folder;
    ASSERT_EQ(chmod(folder.path.c_str(), 0755), 0);
    constexpr int saves = 500;
    put("data/scores.dat", "", 0666);
    // As root the writers are "nobody": the folder and the file are theirs, or every save
    // would be written in place.
    ASSERT_TRUE(giveToPlayer("data"));
    ASSERT_TRUE(giveToPlayer("data/scores.dat"));
    if (c.inPlace) {
        ASSERT_EQ(chmod("data", 0555), 0);
    }
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::fflush(nullptr);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            close(go[1]);
            const int status = runAsPlayer([&] {
                SmallFile file("data/scores.dat", 1024 * 1024);
                file.useNamedTemporaries(c.named);
                std::string bytes;
                if (file.open(bytes) != Reading::Read)
                    return 1;
                char byte;
                if (read(go[0], &byte, 1) != 0)  // both start once the pipe closes
                    return 2;
                for (int k = 0; k < saves; ++k)
                    if (file.replace([&](const std::string* now, std::string& text) {
                            text = (now ? *now : "") + std::to_string(w) + " " + std::to_string(k) + "\n";
                        }) != Outcome::Done)
                        return 3;
                return 0;
            });
            _exit(status);
        }
    }
    close(go[0]);
    close(go[1]);
    // Readers see the old file or the new, never one being written, unless it is written in place.
    int torn = 0, looks = 0;
    int statuses[2] = {-1, -1};
    for (bool running = true; running; ++looks) {
        running = false;
        for (int w = 0; w < 2; ++w)
            if (statuses[w] == -1 && waitpid(writers[w], &statuses[w], WNOHANG) != writers[w]) {
                statuses[w] = -1;
                running = true;
            }
        torn += !wellFormed(readFile("data/scores.dat"), nullptr);
    }
    for (int w = 0; w < 2; ++w)
        EXPECT_TRUE(WIFEXITED(statuses[w]) && WEXITSTATUS(statuses[w]) == 0) << "writer " << w << " status " << statuses[w];
    chmod("data", 0755);

    std::set<std::string> lines;
    const std::string bytes = what("data/scores.dat").substr(5);
    ASSERT_TRUE(wellFormed(bytes, &lines)) << bytes;
    int lost = 0;
    for (int w = 0; w < 2; ++w)
        for (int k = 0; k < saves; ++k)
            lost += lines.count(std::to_string(w) + " " + std::to_string(k)) == 0;
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(lines.size(), 2u * saves);
    if (!c.inPlace) {
        EXPECT_EQ(torn, 0) << "of " << looks << " looks";
    }
    EXPECT_EQ(namesIn("data"), std::vector<std::string>{"scores.dat"});
    std::printf("%s: %d saves each, %d lost, %d of %d looks found a torn file\n", c.name, saves, lost, torn, looks);
}

INSTANTIATE_TEST_SUITE_P(Lock, TwoWriters,
    testing::Values(WritersCase{"Unnamed", false, false}, WritersCase{"Named", true, false},
        WritersCase{"InPlace", false, true}),
    [](const testing::TestParamInfo<WritersCase>& info) { return std::string(info.param.name); });

}
