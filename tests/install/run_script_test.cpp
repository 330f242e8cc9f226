// ./scripts/run as a new player meets it: the game alone, built with no test package, a
// build folder left broken by an earlier failure, and no way to become root.
#include "run_program.h"

#include "game_process.h"
#include "screen_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string runScript = sourceDir + "/scripts/run";

TEST(RunScript, BuildsTheGameAloneAndRecoversFromFailedConfigures)
{
    const TemporaryFolder folder;  // removed on every way out
    const std::string& tmp = folder.path;
    const std::string build = tmp + "/build";
    fs::create_directories(tmp + "/elsewhere");

    // A configure that fails inside the script (here: no compiler) leaves nothing behind.
    Finished noCompiler = runProgram({runScript}, tmp + "/elsewhere",
        {{"LOFTLINE_BUILD_DIR", build}, {"CXX", tmp + "/no-such-compiler"}});
    EXPECT_NE(noCompiler.status, 0);
    EXPECT_NE(noCompiler.output.find("the next run configures it afresh"), std::string::npos) << noCompiler.output;
    EXPECT_FALSE(fs::exists(build + "/CMakeCache.txt"));

    // The folder an earlier version of the script left: the tests asked for without GTest,
    // a cache written and no build files.
    Finished broken = runProgram({"cmake", "-S", sourceDir, "-B", build, "-DLOFTLINE_BUILD_TESTS=ON",
                                     "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE"},
        tmp);
    ASSERT_NE(broken.status, 0) << broken.output;
    ASSERT_NE(broken.output.find("GTest"), std::string::npos) << broken.output;
    ASSERT_TRUE(fs::exists(build + "/CMakeCache.txt"));
    ASSERT_FALSE(fs::exists(build + "/Makefile"));

    {
        GameProcess::Options o;
        o.program = runScript;
        o.workingDir = tmp + "/elsewhere";
        o.withSound = false;
        o.env = {{"LOFTLINE_BUILD_DIR", build}, {"SDL_AUDIODRIVER", "dummy"}};
        GameProcess game(o);
        // A build on a busy two-core machine takes a minute or so.
        ASSERT_TRUE(game.waitForWindow(600000)) << game.output();
        // The script hands its process to the game, started from the checkout.
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(game.id()) + "/cwd"), fs::path(sourceDir));
        // Keys reach the game once it is full screen under the pointer.
        ScreenReader screen;
        EXPECT_TRUE(waitFor([&] { return screen.menuShown(game.windowGeometry()); }, std::chrono::seconds(10)));
        game.key("Escape");
        EXPECT_EQ(game.waitForExit(10000), 0) << game.output();
    }
    const std::string cache = readFile(build + "/CMakeCache.txt");
    EXPECT_NE(cache.find("LOFTLINE_BUILD_TESTS:BOOL=OFF"), std::string::npos);
    EXPECT_NE(cache.find("LOFTLINE_BUILD_BENCH:BOOL=OFF"), std::string::npos);
    EXPECT_NE(cache.find("CMAKE_DISABLE_FIND_PACKAGE_GTest:UNINITIALIZED=TRUE"), std::string::npos);
    EXPECT_EQ(cache.find("GTest_DIR:"), std::string::npos) << "nothing looked for GTest";
    EXPECT_FALSE(fs::exists(build + "/tests/Makefile"));
    EXPECT_FALSE(fs::exists(build + "/bench/Makefile"));
}

// A stand-in for one of the system's tools, in a folder put first on PATH.
void standIn(const std::string& dir, const std::string& name, const std::string& script)
{
    writeFile(dir + "/" + name, "#!/bin/sh\n" + script);
    chmod((dir + "/" + name).c_str(), 0755);
}

struct NotRoot {
    const char* name;
    bool sudo;
};

void PrintTo(const NotRoot& c, std::ostream* os)
{
    *os << c.name;
}

class NotRootTest : public testing::TestWithParam<NotRoot> {};

TEST_P(NotRootTest, NamesTheMissingPackageAndHowToInstallIt)
{
    const NotRoot c = GetParam();
    const TemporaryFolder folder;  // removed on every way out
    const std::string& tmp = folder.path;
    const std::string bin = tmp + "/bin", tools = tmp + "/tools";
    fs::create_directories(bin);
    fs::create_directories(tools);
    // Only what the script needs before it installs anything, so that no sudo is on PATH
    // unless the case puts its own there.
    for (const char* tool : {"bash", "sh", "env", "dirname", "sed", "grep", "cat"})
        fs::create_symlink(fs::path("/usr/bin") / tool, fs::path(tools) / tool);
    // One package missing, and an ordinary user.
    standIn(bin, "dpkg-query", "[ \"$3\" = libbox2d-dev ] || echo 'install ok installed'\n");
    standIn(bin, "id", "echo 1000\n");
    if (c.sudo)
        standIn(bin, "sudo",
            "echo \"$@\" >> \"" + tmp + "/sudo-calls\"\n[ \"$4\" = update ] || exit 100\n");

    Finished run = runProgram({runScript}, tmp, {{"PATH", bin + ":" + tools}, {"LOFTLINE_BUILD_DIR", tmp + "/build"}});
    EXPECT_NE(run.status, 0);
    if (c.sudo) {
        EXPECT_EQ(readFile(tmp + "/sudo-calls"),
            "env DEBIAN_FRONTEND=noninteractive apt-get install -y libbox2d-dev\n"
            "env DEBIAN_FRONTEND=noninteractive apt-get update\n"
            "env DEBIAN_FRONTEND=noninteractive apt-get install -y libbox2d-dev\n");
        EXPECT_NE(run.output.find("Installing libbox2d-dev"), std::string::npos) << run.output;
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find("not installed:\n  libbox2d-dev\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\n  su -c 'apt-get install libbox2d-dev'\n"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("command not found"), std::string::npos) << run.output;
    }
    EXPECT_FALSE(fs::exists(tmp + "/build"));
}

INSTANTIATE_TEST_SUITE_P(RunScript, NotRootTest,
    testing::Values(NotRoot{"withoutSudo", false}, NotRoot{"withSudo", true}),
    [](const testing::TestParamInfo<NotRoot>& info) { return std::string(info.param.name); });

}
