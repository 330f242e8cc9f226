// The real game played with a pad: SDL's virtual game controller plugged into the game's
// process by a preloaded shim, before start or after, pressed on a script: from the title
// through a run into the table and a saved entry, and out through Quit; A tapped through a
// run's end; a press begun before the game-over menu came; the pad unplugged in a run; a
// joystick SDL maps only through SDL_GAMECONTROLLERCONFIG.
#include "e2e_steps.h"
#include "game_process.h"
#include "held_ball.h"
#include "pad_script.h"
#include "score_rows.h"
#include "screen_reader.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef LOFTLINE_PAD_SHIM
#error "LOFTLINE_PAD_SHIM must name the preloaded pad shim"
#endif

namespace {

using namespace std::chrono_literals;

// The keys the held ball presses, as the pad presses them in a run.
const std::map<std::string, std::string> padForKey = {
    {"Left", "left"}, {"Right", "right"}, {"Up", "up"}, {"Down", "down"}, {"space", "a"}};

std::string padWords(const std::string& keys)
{
    std::istringstream in(keys);
    std::string words;
    for (std::string key; in >> key;)
        words += (words.empty() ? "" : " ") + padForKey.at(key);
    return words;
}

class Pad : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        std::filesystem::create_directories(dir + "/data");
    }
    void TearDown() override { removeTree(dir); }

    // The game in the test's folder, silent, with the shim working this script.
    GameProcess::Options withPad(const PadScript& pad) const
    {
        GameProcess::Options options;
        options.workingDir = dir;
        options.env = pad.env();
        options.env.push_back({"SDL_AUDIODRIVER", "dummy"});
        return options;
    }

    std::string dir;
};

TEST_F(Pad, APlayerWithOnlyAPadGoesFromTheTitleToASavedTableAndQuits)
{
    // Below zero, so that any run enters.
    const std::vector<ScoreRow> seeded = {{"PAM", -5}, {"ROB", -10}, {"SUE", -15}, {"TED", -20}, {"UMA", -25}};
    writeFile(dir + "/data/scores.dat", scoreFileOf(seeded));
    PadScript pad(dir);
    ScreenReader screen;
    {
        // The run ends by the countdown, on a clock running fast.
        GameProcess::Options options = withPad(pad);
        useFastClock(options);
        GameProcess game(options);
        auto menuShown = [&](int selected) { return screen.menuShown(game.windowGeometry(), selected); };
        auto tableShown = [&] { return screen.tableShown(game.windowGeometry()); };
        auto scores = [&] { return readFile(dir + "/data/scores.dat"); };

        ASSERT_TRUE(game.waitForWindow()) << game.startReport();
        ASSERT_TRUE(waitFor([&] { return menuShown(0); }, 10s)) << "the title menu";
        ASSERT_TRUE(pad.send("plug")) << "a pad plugged in after start";
        // Back and Guide (and X) leave the game as it was: a pad never ends it.
        ASSERT_TRUE(pad.send("back guide x"));
        ASSERT_TRUE(game.waitForTicks(20));
        ASSERT_TRUE(game.running());
        ASSERT_TRUE(menuShown(0)) << "the title menu, Play still chosen";

        const std::size_t beforePlay = game.steps().size();
        ASSERT_TRUE(pad.send("a")) << "A is Enter in the menu";
        ASSERT_TRUE(waitFor([&] { return !menuShown(0); }, 10s)) << "the title menu to go at Play";
        const std::optional<std::size_t> played = game.steps().padPressed(padButtonA, beforePlay);
        ASSERT_TRUE(played) << "A seen by the game";
        ::testing::AssertionResult sent = ::testing::AssertionSuccess();
        const HeldBall held = holdTheBall(game, tableShown, 60s, [&](const std::string& keys) {
            if (sent)
                sent = pad.send(padWords(keys));
        });
        ASSERT_TRUE(sent);
        ASSERT_TRUE(held.ended) << held.awaited << "; the table at the run's end";
        // The whole run, every tick drawn, and the table after it.
        expectDrawnEveryTickSince(game, *played, "from Play into the table");

        // The second A of a throw taken back and made again may come after the run's end, and
        // on the table A moves to the next initial: back to the first, where the cursor stops.
        // K is ten letters after A, E four; Y two before A, through Z. Start saves.
        ASSERT_TRUE(pad.send("left left " + repeated("down", 10) + " right " + repeated("stick-down", 4) + " stick-right "
            + repeated("up", 2)));
        // Up pressed in the same poll as the Start that brings the game-over menu began before
        // the menu came: it moves nothing there.
        ASSERT_TRUE(pad.send("start+up"));
        ASSERT_TRUE(waitFor([&] { return scores() != scoreFileOf(seeded); }, savePatience)) << "the table saved at Start";
        const std::vector<ScoreRow> rows = scoreRowsOf(scores());
        ASSERT_FALSE(rows.empty()) << scores();
        const long long score = rows[0].score;
        ASSERT_GE(score, 0) << scores();
        EXPECT_EQ(scores(), scoreFileOf({{"KEY", score}, seeded[0], seeded[1], seeded[2], seeded[3]}));

        ASSERT_TRUE(waitFor([&] { return menuShown(0) || menuShown(2); }, 10s)) << "the game-over menu";
        ASSERT_TRUE(game.waitForTicks(20));
        ASSERT_TRUE(menuShown(0)) << "Play still chosen: Up pressed with Start, before the menu came";
        ASSERT_TRUE(pad.send("up"));
        ASSERT_TRUE(waitFor([&] { return menuShown(2); }, 10s)) << "Quit chosen";
        // The game ends at the press, in the tick that saw it, before the shim can let go.
        pad.post("a");
        EXPECT_EQ(game.waitForExit(30000), 0) << "Quit ends the game";
        EXPECT_EQ(game.output(), "");
        const GameSteps steps = game.steps();
        const std::optional<std::size_t> quit = lastBeforeExit(steps,
            [](const GameStep& s) { return s.kind == GameStep::PadPressed && s.detail == padButtonA; });
        ASSERT_TRUE(quit) << "A seen by the game on Quit";
        expectExitInThePassOf(steps, *quit, "A on Quit");
    }
}

TEST_F(Pad, APadPluggedInBeforeStartPlaysAtOnce)
{
    PadScript pad(dir);
    ScreenReader screen;
    GameProcess::Options options = withPad(pad);
    options.env.push_back(pad.pluggedAtStart());
    GameProcess game(options);
    auto menuShown = [&](int selected) { return screen.menuShown(game.windowGeometry(), selected); };

    ASSERT_TRUE(game.waitForWindow()) << game.startReport();
    ASSERT_TRUE(waitFor([&] { return menuShown(0); }, 10s)) << "the title menu";
    ASSERT_TRUE(pad.send("down")) << "the pad plugged in as SDL came up";
    EXPECT_TRUE(waitFor([&] { return menuShown(1); }, 10s)) << "Down on the D-pad";
    quitWithEscape(game);
}

// Paused: the caption shows, and the road stands still under it.
TEST_F(Pad, APadUnpluggedDuringARunPausesItUntilStartOnAPadGoesOn)
{
    PadScript pad(dir);
    ScreenReader screen;
    GameProcess game(withPad(pad));
    auto captionShown = [&] { return screen.pausedShown(game.windowGeometry()); };
    auto rolling = [&] { return roadMotionOverTicks(game, screen) > rollingMotion; };
    auto standing = [&] { return roadMotionOverTicks(game, screen) < 0.01; };

    ASSERT_TRUE(game.waitForWindow()) << game.startReport();
    ASSERT_TRUE(waitFor([&] { return screen.menuShown(game.windowGeometry()); }, 10s)) << "the title menu";
    ASSERT_TRUE(pad.send("plug a"));
    ASSERT_TRUE(waitFor(rolling, 10s)) << "the run under way";
    ASSERT_FALSE(captionShown());

    ASSERT_TRUE(pad.send("unplug"));
    ASSERT_TRUE(waitFor([&] { return captionShown() && standing(); }, 5s)) << "the run paused, Paused shown";
    // It never goes on by itself, with a pad plugged in again either.
    ASSERT_TRUE(pad.send("plug"));
    ASSERT_TRUE(game.waitForTicks(90));
    EXPECT_TRUE(captionShown());
    EXPECT_TRUE(standing());

    ASSERT_TRUE(pad.send("start"));
    EXPECT_TRUE(waitFor([&] { return !captionShown() && rolling(); }, 5s)) << "the run going on at Start";
    quitWithEscape(game);
}

// A run that qualifies, ended with A tapped on a pad plugged in from the start, before,
// through and after its end: the taps only walk along the initials, Start saves what the
// D-pad spelled, and the game-over menu stays until a new A. On the real clock, every tick
// of the run drawn.
TEST_F(Pad, PadATappedThroughTheEndOfARunNeverSavesTheTable)
{
    // Below zero, so that any run enters.
    const std::vector<ScoreRow> seeded = {{"PAM", -5}, {"ROB", -10}, {"SUE", -15}, {"TED", -20}, {"UMA", -25}};
    writeFile(dir + "/data/scores.dat", scoreFileOf(seeded));
    PadScript pad(dir);
    GameProcess::Options options = withPad(pad);
    options.env.push_back(pad.pluggedAtStart());
    GameProcess game(options);
    ScreenReader screen;
    auto menuShown = [&] { return screen.menuShown(game.windowGeometry()); };
    auto tableShown = [&] { return screen.tableShown(game.windowGeometry()); };
    auto scores = [&] { return readFile(dir + "/data/scores.dat"); };
    ASSERT_TRUE(game.waitForWindow()) << game.startReport();
    ASSERT_TRUE(waitFor(menuShown, 30s)) << "the title menu";

    const std::size_t beforePlay = game.steps().size();
    ASSERT_TRUE(pad.send("a")) << "A is Enter on the title menu";
    ASSERT_TRUE(waitFor([&] { return !menuShown(); }, 10s)) << "the run to start";
    const std::optional<std::size_t> played = game.steps().padPressed(padButtonA, beforePlay);
    ASSERT_TRUE(played) << "A seen by the game";
    // The ball held by the keys for most of the countdown (six seconds of the game's ticks),
    // then A tapped as a player throwing ramps does, until a while after the table has come:
    // two at a time, the ramp taken away and thrown back onto the ball at once, a pair every
    // few ticks, so that the ball stays held and the countdown ends the run (tapped as fast as
    // the pad goes, the ball slipped away between the two often enough to roll on for a minute).
    const HeldBall held = holdTheBall(
        game, [&] { return game.steps().count(GameStep::Tick, *played) > 6 * 60 || tableShown(); });
    ASSERT_TRUE(held.ended) << held.awaited;
    ASSERT_TRUE(waitFor(
        [&] {
            EXPECT_TRUE(pad.send("a a"));
            game.waitForTicks(12);
            return tableShown();
        },
        60s))
        << "the run ended in the table; " << game.steps().count(GameStep::Tick, *played) << " ticks since Play"
        << (screen.pausedShown(game.windowGeometry()) ? ", the run paused" : "");
    expectDrawnEveryTickSince(game, *played, "from Play into the table");
    ASSERT_TRUE(pad.send(repeated("a", 6)));
    ASSERT_TRUE(game.waitForTicks(30));
    EXPECT_TRUE(tableShown()) << "still the table after A";
    EXPECT_EQ(scores(), scoreFileOf(seeded)) << "A saved nothing";

    // A took the cursor to the last initial: Down there spells AAB.
    ASSERT_TRUE(pad.send("down start"));
    ASSERT_TRUE(waitFor([&] { return scores() != scoreFileOf(seeded); }, savePatience)) << "the table saved at Start";
    const std::vector<ScoreRow> rows = scoreRowsOf(scores());
    ASSERT_FALSE(rows.empty()) << scores();
    EXPECT_EQ(scores(), scoreFileOf({{"AAB", rows[0].score}, seeded[0], seeded[1], seeded[2], seeded[3]}));

    ASSERT_TRUE(waitFor(menuShown, 10s)) << "the game-over menu";
    ASSERT_TRUE(game.waitForTicks(30));
    EXPECT_TRUE(menuShown()) << "the menu stays without a new press";
    ASSERT_TRUE(pad.send("a"));
    EXPECT_TRUE(waitFor([&] { return !menuShown(); }, 10s)) << "a new A plays";
    quitWithEscape(game);
}

// The GUID SDL gives the shim's plug-joystick: the same description, attached here.
std::string testStickGuid()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return {};
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 2;
    desc.nbuttons = 8;
    desc.vendor_id = 0x1209;
    desc.product_id = 0x0001;
    desc.name = "Loftline test stick";
    std::string guid;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0) {
        char text[33];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), text, sizeof text);
        guid = text;
        SDL_JoystickDetachVirtual(index);
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return guid;
}

// SDL reads SDL_GAMECONTROLLERCONFIG itself: a joystick it knows nothing of plays as a pad
// once the variable maps it, and not before.
TEST_F(Pad, AJoystickMappedInSdlGameControllerConfigPlaysAsAPad)
{
    const std::string guid = testStickGuid();
    ASSERT_FALSE(guid.empty()) << SDL_GetError();
    for (const bool mapped : {false, true}) {
        SCOPED_TRACE(mapped ? "mapped" : "not mapped");
        PadScript pad(dir, mapped ? "mapped" : "unmapped");
        ScreenReader screen;
        GameProcess::Options options = withPad(pad);
        // Down on the stick's button 3, Start on its button 7.
        if (mapped)
            options.env.push_back({"SDL_GAMECONTROLLERCONFIG",
                guid + ",Loftline test stick,a:b5,start:b7,dpdown:b3,dpup:b2,platform:Linux,"});
        GameProcess game(options);
        auto menuShown = [&](int selected) { return screen.menuShown(game.windowGeometry(), selected); };

        ASSERT_TRUE(game.waitForWindow()) << game.startReport();
        ASSERT_TRUE(waitFor([&] { return menuShown(0); }, 10s)) << "the title menu";
        ASSERT_TRUE(pad.send("plug-joystick button-3"));
        if (!mapped) {
            ASSERT_TRUE(game.waitForTicks(20));
            EXPECT_TRUE(menuShown(0)) << "an unknown joystick is no pad";
        } else {
            EXPECT_TRUE(waitFor([&] { return menuShown(1); }, 10s)) << "button 3 is Down";
            ASSERT_TRUE(pad.send("button-2 button-7"));
            EXPECT_TRUE(waitFor([&] { return !menuShown(0) && !menuShown(1); }, 10s)) << "button 7 is Start: Play";
        }
        quitWithEscape(game);
    }
}

}
