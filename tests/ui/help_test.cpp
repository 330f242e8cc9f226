// The help opener, with a stand-in xdg-open on PATH that records how it was started, and
// the page Help finds for a game wherever it lies.
#include "ui_fixture.h"

#include "help_address.h"

#include "audio/sound.h"
#include "game/state.h"
#include "platform/help_page.h"
#include "platform/opener.h"
#include "ui/input.h"
#include "ui/menu.h"

#include <GL/freeglut.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Writes its arguments, one a line, and where its descriptors lead; then stays open, as a
// browser in the foreground would, until the test lets it go (or its folder goes, or a
// minute passes), and says when it ended.
constexpr char standIn[] = R"sh(#!/bin/sh
fds=$(for fd in /proc/$$/fd/*; do echo "${fd##*/} $(readlink "$fd")"; done)
printf '%s\n' "$fds" > "$RECORD_DIR/fds.$$"
printf '%s\n' "$#" "$@" > "$RECORD_DIR/args.$$"
mv "$RECORD_DIR/args.$$" "$RECORD_DIR/call.$$"
i=0
while [ -d "$RECORD_DIR" ] && [ ! -e "$RECORD_DIR/../release" ] && [ $i -lt 600 ]; do
    sleep 0.1
    i=$((i + 1))
done
: > "$RECORD_DIR/ended.$$"
)sh";

class Help : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        const char* path = std::getenv("PATH");
        previousPath = path ? path : "";
        std::filesystem::create_directory(dir + "/bin");
        std::filesystem::create_directory(dir + "/calls");
        setenv("RECORD_DIR", (dir + "/calls").c_str(), 1);
    }

    void TearDown() override
    {
        setenv("PATH", previousPath.c_str(), 1);
        unsetenv("RECORD_DIR");
        UiTest::TearDown();
    }

    void installStandIn()
    {
        std::string opener = dir + "/bin/xdg-open";
        writeFile(opener, standIn);
        chmod(opener.c_str(), 0755);
        // The stand-in's own tools still come from the usual places, after it.
        setenv("PATH", (dir + "/bin:" + previousPath).c_str(), 1);
    }

    // Each call the stand-in completed, by its process id; waits for the first (a limit
    // that only an opener never started reaches).
    std::vector<std::string> calls(std::chrono::milliseconds patience = 30000ms)
    {
        auto until = std::chrono::steady_clock::now() + patience;
        std::vector<std::string> found;
        do {
            found.clear();
            for (const auto& entry : std::filesystem::directory_iterator(dir + "/calls")) {
                std::string name = entry.path().filename().string();
                if (name.rfind("call.", 0) == 0)
                    found.push_back(name.substr(5));
            }
            if (!found.empty())
                break;
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < until);
        return found;
    }

    // Stand-ins running now. The opener is started, its program in place, before
    // openAddress returns, so right after it one is there or none was started; the files
    // it writes come later.
    int standInsRunning() const
    {
        const std::string script = dir + "/bin/xdg-open";
        int running = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::string line = readFile(entry.path().string() + "/cmdline");
            std::replace(line.begin(), line.end(), '\0', ' ');
            running += line.find(script) != std::string::npos;
        }
        return running;
    }

    std::string record(const std::string& kind, const std::string& pid)
    {
        return readFile(dir + "/calls/" + kind + "." + pid);
    }

    std::string previousPath;
};

// This thread's clock: now, what it has run, and how long it waited for a processor.
struct ThreadTimes {
    std::chrono::steady_clock::time_point at;
    std::chrono::nanoseconds ran{0}, runnable{0};
};

ThreadTimes threadTimes()
{
    ThreadTimes t;
    t.at = std::chrono::steady_clock::now();
    std::istringstream in(readFile("/proc/thread-self/schedstat"));
    long long ran = 0, runnable = 0;
    in >> ran >> runnable;
    t.ran = std::chrono::nanoseconds(ran);
    t.runnable = std::chrono::nanoseconds(runnable);
    return t;
}

bool hasChildren()
{
    return waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD;
}

TEST_F(Help, TheAddressIsTheOpenersOneArgumentWithNoShell)
{
    installStandIn();
    const std::string address = "https://example.test/loftline/?a=1&b=$(touch injected);`touch too` 'x\" y";
    openAddress(address.c_str());

    std::vector<std::string> pids = calls();
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_EQ(record("call", pids[0]), "1\n" + address + "\n");
    EXPECT_FALSE(std::filesystem::exists("injected"));
    EXPECT_FALSE(std::filesystem::exists("too"));
}

TEST_F(Help, TheGameGoesOnWhileTheOpenerRunsAndKeepsNoChild)
{
    installStandIn();
    const ThreadTimes before = threadTimes();
    openAddress("https://example.test/loftline/");
    const ThreadTimes after = threadTimes();
    EXPECT_FALSE(hasChildren());
    std::vector<std::string> pids = calls();
    ASSERT_EQ(pids.size(), 1u);
    // The stand-in stays until it is let go below: had openAddress waited for it, it
    // would have ended first.
    EXPECT_FALSE(std::filesystem::exists(dir + "/calls/ended." + pids[0])) << "openAddress waited for the opener";
    // openAddress waits only for its go-between, which starts the opener and ends: a
    // fork and an exec, some milliseconds. Not counted: what this thread ran and how long it
    // waited for a processor, which a busy machine lengthens. A game that waited longer than
    // this has stopped its frames for something.
    const auto waited = (after.at - before.at) - (after.ran - before.ran) - (after.runnable - before.runnable);
    std::printf("openAddress took %.1f ms, %.1f ms of them waiting of its own\n",
        std::chrono::duration<double, std::milli>(after.at - before.at).count(),
        std::chrono::duration<double, std::milli>(waited).count());
    EXPECT_LT(waited, 1000ms) << "in openAddress, the game's frames stopped";
    writeFile(dir + "/release", "");
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(dir + "/calls/ended." + pids[0]); }, 10s))
        << "the stand-in to end once let go";
}

TEST_F(Help, TheOpenerGetsNoneOfTheGamesFiles)
{
    installStandIn();
    const std::string secret = dir + "/held-open-by-the-game";
    int held = open(secret.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(held, 0);
    openAddress("https://example.test/loftline/");
    close(held);

    std::vector<std::string> pids = calls();
    ASSERT_EQ(pids.size(), 1u);
    // Lines of "descriptor target"; besides the standard three, the shell holds its script.
    std::istringstream fds(record("fds", pids[0]));
    std::map<int, std::string> targets;
    int fd;
    std::string target;
    while (fds >> fd >> target)
        targets[fd] = target;
    for (int standard = 0; standard < 3; ++standard)
        EXPECT_EQ(targets[standard], "/dev/null") << "descriptor " << standard;
    for (const auto& [number, file] : targets)
        EXPECT_NE(file, secret) << "descriptor " << number;
}

TEST_F(Help, WithoutAnOpenerNothingHappens)
{
    setenv("PATH", (dir + "/bin").c_str(), 1);
    openAddress("https://example.test/loftline/");
    EXPECT_FALSE(hasChildren());
    EXPECT_EQ(standInsRunning(), 0);
    EXPECT_TRUE(calls(0ms).empty());
}

TEST_F(Help, TheMenuItemOpensTheHelpPageAndStaysInTheMenu)
{
    installStandIn();
    if (!world)
        createWorld();
    newRun();
    // This test program lies neither in an install nor in the build folder, so unless a web
    // address was set it finds no page (the real game finds one: ui.Menus and install.Help).
    const std::string address = helpPageAddress();
    for (GameMode menu : {TitleMenu, GameOverMenu}) {
        SCOPED_TRACE(menu == TitleMenu ? "TitleMenu" : "GameOverMenu");
        for (const auto& entry : std::filesystem::directory_iterator(dir + "/calls"))
            std::filesystem::remove(entry.path());
        gameMode = menu;
        menuSelection = 0;
        handleSpecialKey(GLUT_KEY_DOWN, 0, 0);
        sounds.plays.clear();

        handleKey(13, 0, 0);

        EXPECT_EQ(gameMode, menu);
        EXPECT_EQ(menuSelection, 1);
        EXPECT_EQ(played(), std::vector<std::string>{menuGoSound});
        if (address.empty()) {
            EXPECT_EQ(standInsRunning(), 0) << "no page, no opener";
            continue;
        }
        std::vector<std::string> pids = calls();
        ASSERT_EQ(pids.size(), 1u);
        EXPECT_EQ(record("call", pids[0]), "1\n" + address + "\n");
    }
}

struct OddPath {
    const char* name;
    std::string path;
    std::string address;
};

void PrintTo(const OddPath& c, std::ostream* os)
{
    *os << c.name;
}

class FileAddress : public testing::TestWithParam<OddPath> {};

TEST_P(FileAddress, KeepsEveryByteOfThePathAndNothingTheShellOrBrowserWouldRead)
{
    const OddPath& c = GetParam();
    const std::string address = fileAddress(c.path);
    EXPECT_EQ(address, c.address);
    EXPECT_TRUE(plainAddress(address)) << address;
    EXPECT_EQ(pathOfFileAddress(address), c.path);
}

INSTANTIATE_TEST_SUITE_P(Help, FileAddress,
    testing::Values(OddPath{"plain", "/usr/share/doc/loftline/help/index.html",
                        "file:///usr/share/doc/loftline/help/index.html"},
        OddPath{"shellWords", "/home/a b/it's \"x\" $(touch p);`q`|r&s>t/index.html",
            "file:///home/a%20b/it%27s%20%22x%22%20%24%28touch%20p%29%3B%60q%60%7Cr%26s%3Et/index.html"},
        // What a browser would take as a query, a fragment or an escape of its own.
        OddPath{"addressWords", "/tmp/100% #1?a=b+c,d@e:f/index.html",
            "file:///tmp/100%25%20%231%3Fa%3Db%2Bc%2Cd%40e%3Af/index.html"},
        OddPath{"unicodeAndControls", "/tmp/Grüße\n\t\\~me-1_2.x/index.html",
            "file:///tmp/Gr%C3%BC%C3%9Fe%0A%09%5C~me-1_2.x/index.html"}),
    [](const testing::TestParamInfo<OddPath>& info) { return std::string(info.param.name); });

TEST(HelpPageFound, FromWhereTheGameLiesInAnInstallOrTheBuildFolder)
{
    namespace fs = std::filesystem;
    const TemporaryFolder folder;  // removed on every way out
    const std::string& tmp = folder.path;
    ASSERT_FALSE(tmp.empty());
    // An install into a prefix whose name holds blanks and quotes.
    const std::string prefix = tmp + "/it's a \"prefix\"";
    const std::string game = prefix + "/" LOFTLINE_INSTALLED_GAME_FOLDER;
    const std::string page = prefix + "/" LOFTLINE_DOC_FOLDER "/help/index.html";
    fs::create_directories(game);
    EXPECT_EQ(shippedHelpPage(game), "") << "nothing installed yet";
    fs::create_directories(page);
    EXPECT_EQ(shippedHelpPage(game), "") << "a folder under the page's name";
    fs::remove(page);
    writeFile(page, "<title>Loftline</title>");
    EXPECT_EQ(shippedHelpPage(game), fs::canonical(page).string());
    // A game elsewhere is a build's, and a build elsewhere has no checkout beside it.
    EXPECT_EQ(shippedHelpPage(prefix), "");
    EXPECT_EQ(shippedHelpPage(""), "");

    EXPECT_EQ(shippedHelpPage(LOFTLINE_BUILD_DIR), fs::canonical(LOFTLINE_SOURCE_DIR "/docs/help/index.html").string());
}

}
