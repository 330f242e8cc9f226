// Help in the installed game, started through its launcher from the player's data folder:
// the address it hands to the opener (a stand-in on PATH that records it) names the page
// installed with the game, wherever the install lies.
#include "run_program.h"

#include "game_process.h"
#include "help_address.h"
#include "screen_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char standIn[] = R"sh(#!/bin/sh
printf '%s\n' "$#" "$@" > "$RECORD_DIR/args.$$"
mv "$RECORD_DIR/args.$$" "$RECORD_DIR/call.$$"
)sh";

struct Install {
    const char* name;
    std::string root;      // what holds the install: the prefix, or the unpacked package
    std::string launcher;  // below the root
    std::string page;      // below the root
};

void PrintTo(const Install& c, std::ostream* os)
{
    *os << c.name;
}

class InstalledHelp : public testing::TestWithParam<Install> {
protected:
    void SetUp() override
    {
        tmp = makeTempDir();
        ASSERT_FALSE(tmp.empty());
        for (const char* sub : {"/bin", "/calls", "/share", "/elsewhere"})
            fs::create_directories(tmp + sub);
        writeFile(tmp + "/bin/xdg-open", standIn);
        chmod((tmp + "/bin/xdg-open").c_str(), 0755);
    }

    void TearDown() override { removeTree(tmp); }

    // The one address the game handed over at Help, or empty.
    std::string helpAddress(const std::string& launcher)
    {
        GameProcess::Options o;
        o.program = launcher;
        o.workingDir = tmp + "/elsewhere";
        o.withSound = false;
        const char* path = std::getenv("PATH");
        o.env = {{"XDG_DATA_HOME", tmp + "/share"}, {"SDL_AUDIODRIVER", "dummy"}, {"RECORD_DIR", tmp + "/calls"},
            {"PATH", tmp + "/bin:" + (path ? path : "/usr/bin:/bin")}};
        GameProcess game(o);
        ScreenReader screen;
        EXPECT_TRUE(game.waitForWindow()) << game.startReport();
        EXPECT_TRUE(waitFor([&] { return screen.menuShown(game.windowGeometry()); }, 10s)) << "the title";
        game.key("Down");
        game.key("Return");
        std::vector<std::string> calls;
        waitFor([&] {
            calls.clear();
            // Only calls written whole: the stand-in writes args.PID, then renames it.
            for (const auto& entry : fs::directory_iterator(tmp + "/calls"))
                if (entry.path().filename().string().rfind("call.", 0) == 0)
                    calls.push_back(entry.path().filename().string());
            return !calls.empty();
        }, 10s);
        game.key("Escape");
        EXPECT_EQ(game.waitForExit(10000), 0);
        EXPECT_EQ(calls.size(), 1u);
        if (calls.size() != 1)
            return {};
        const std::string call = readFile(tmp + "/calls/" + calls[0]);
        EXPECT_EQ(call.rfind("1\n", 0), 0u) << "one argument: " << call;
        return call.size() > 3 ? call.substr(2, call.size() - 3) : std::string();
    }

    std::string tmp;
};

TEST_P(InstalledHelp, OpensTheInstalledPage)
{
    const Install& c = GetParam();
    std::string root = c.root;
    if (root.empty()) {
        // The prefix moved under a name full of what a shell or a browser would read.
        root = tmp + "/it's a 100% \"odd\" $(touch pwned) #prefix? ü";
        fs::copy(installPrefix, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    const std::string address = helpAddress(root + c.launcher);
    const std::string published = LOFTLINE_HELP_PAGE_ADDRESS;
    if (!published.empty()) {
        EXPECT_EQ(address, published);
        return;
    }
    const std::string page = fs::canonical(root + c.page);
    EXPECT_TRUE(plainAddress(address)) << address;
    EXPECT_EQ(pathOfFileAddress(address), page) << address;
    EXPECT_EQ(titleOf(readFile(page)).rfind("Loftline", 0), 0u) << page;
    for (const auto& entry : fs::recursive_directory_iterator(tmp))
        EXPECT_NE(entry.path().filename(), "pwned");
}

INSTANTIATE_TEST_SUITE_P(Help, InstalledHelp,
    testing::Values(Install{"inThePrefix", installPrefix, "/bin/loftline", "/share/doc/loftline/help/index.html"},
        Install{"fromThePackage", packageRoot, "/usr/games/loftline", "/usr/share/doc/loftline/help/index.html"},
        Install{"movedToAnOddName", "", "/bin/loftline", "/share/doc/loftline/help/index.html"}),
    [](const testing::TestParamInfo<Install>& info) { return std::string(info.param.name); });

}
