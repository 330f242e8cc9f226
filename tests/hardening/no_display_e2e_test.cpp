// The real game with no X server to talk to: freeglut says so in a line of its own and
// ends the process with a failure status, before any sound or file is touched.
#include "game_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace {

struct NoDisplay {
    const char* name;
    const char* display;  // nullptr: not set at all
};

void PrintTo(const NoDisplay& c, std::ostream* out)
{
    *out << c.name;
}

// Takes DISPLAY out of this process's environment for the scope, so a child has none.
class WithoutDisplay {
public:
    WithoutDisplay()
    {
        if (const char* value = std::getenv("DISPLAY"))
            saved = value;
        unsetenv("DISPLAY");
    }
    ~WithoutDisplay()
    {
        if (saved)
            setenv("DISPLAY", saved->c_str(), 1);
    }

private:
    std::optional<std::string> saved;
};

class NoDisplayTest : public testing::TestWithParam<NoDisplay> {};

TEST_P(NoDisplayTest, TheToolkitSaysWhyAndTheGameFails)
{
    const NoDisplay c = GetParam();
    ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X9871")) << "a server is on :9871";
    GameProcess::Options options;
    options.withSound = false;
    std::optional<WithoutDisplay> none;
    if (c.display)
        options.env = {{"DISPLAY", c.display}};
    else
        none.emplace();
    GameProcess game(options);
    none.reset();

    const int status = game.waitForExit(60000);
    EXPECT_NE(status, -1) << "it ends by itself";
    EXPECT_NE(status, 0);
    EXPECT_LT(status, 128) << "an exit, not a crash";
    const std::string expected = std::string("failed to open display '") + (c.display ? c.display : "") + "'";
    EXPECT_NE(game.output().find(expected), std::string::npos) << game.output();
    EXPECT_FALSE(std::filesystem::exists(game.workingDir() + "/data/scores.dat"));
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplayTest,
    testing::Values(NoDisplay{"unset", nullptr}, NoDisplay{"empty", ""},
        NoDisplay{"noServer", ":9871"}),
    [](const testing::TestParamInfo<NoDisplay>& info) { return std::string(info.param.name); });

}
