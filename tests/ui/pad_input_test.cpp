// The gamepad through SDL's own virtual game controller, on a real run in the physics world:
// each control against the key it stands for in every mode, the stick, the repeat, pads
// coming and going, and the poll's cost with no pad.
#include "controls_fixture.h"

#include "audio/sound.h"
#include "game/state.h"
#include "platform/clock.h"
#include "platform/gamepad.h"
#include "render/frame.h"
#include "ui/highscores.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/pad_input.h"
#include "world/ramp.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// A pad plugged in: SDL's virtual joystick of the game-controller type, whose buttons and
// axes are numbered as SDL's controller buttons and axes.
class VirtualPad {
public:
    VirtualPad()
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index >= 0)
            joystick = SDL_JoystickOpen(index);
        if (joystick)
            id = SDL_JoystickInstanceID(joystick);
    }
    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool attached() const { return joystick != nullptr; }
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick, b, down); }
    void stick(int x, int y)
    {
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(x));
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(y));
    }
    void unplug()
    {
        if (!joystick)
            return;
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
    }

private:
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;
};

// One poll a tick, as the game polls.
constexpr std::int32_t tickMillis = 20;

class Pad : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        startPadInput();
        poll();
        // A pad of the machine's own would press nothing in these tests; it is only counted.
        others = openGamepadCount();
        pad.emplace();
        ASSERT_TRUE(pad->attached()) << SDL_GetError();
        poll();
        ASSERT_EQ(openGamepadCount(), others + 1) << "the pad plugged in after start is open";
    }

    void TearDown() override
    {
        pad.reset();
        poll();
        ControlsTest::TearDown();
    }

public:
    void poll()
    {
        advanceTestClock(tickMillis);
        pollPadInput();
    }

    // Down for one poll, up for the next.
    void tap(SDL_GameControllerButton b)
    {
        pad->button(b, true);
        poll();
        pad->button(b, false);
        poll();
    }

    std::optional<VirtualPad> pad;
    int others = 0;
};

struct Control {
    const char* name;
    std::function<void(Pad&)> use;
};

Control button(const char* name, SDL_GameControllerButton b)
{
    return {name, [b](Pad& test) { test.tap(b); }};
}

Control stickPush(const char* name, int x, int y)
{
    return {name, [x, y](Pad& test) {
        test.pad->stick(x, y);
        test.poll();
        test.pad->stick(0, 0);
        test.poll();
    }};
}

const Control a = button("A", SDL_CONTROLLER_BUTTON_A);
const Control b = button("B", SDL_CONTROLLER_BUTTON_B);
const Control x = button("X", SDL_CONTROLLER_BUTTON_X);
const Control y = button("Y", SDL_CONTROLLER_BUTTON_Y);
const Control start = button("Start", SDL_CONTROLLER_BUTTON_START);
const Control back = button("Back", SDL_CONTROLLER_BUTTON_BACK);
const Control guide = button("Guide", SDL_CONTROLLER_BUTTON_GUIDE);
const Control shoulder = button("left shoulder", SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
const Control dpadUp = button("D-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP);
const Control dpadDown = button("D-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN);
const Control dpadLeft = button("D-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT);
const Control dpadRight = button("D-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
const Control stickUp = stickPush("stick up", 0, -32768);
const Control stickDown = stickPush("stick down", 0, 32767);
const Control stickLeft = stickPush("stick left", -32768, 0);
const Control stickRight = stickPush("stick right", 32767, 0);

// A key by its callback; none for a control that stands for no key.
struct Key {
    bool special;
    int code;
};
constexpr std::optional<Key> noKey;
constexpr Key space{false, spaceKey};
constexpr Key enter{false, enterKey};
constexpr Key detail{false, detailKey};
constexpr Key pause{false, pauseKey};
constexpr Key up{true, upArrowKey};
constexpr Key down{true, downArrowKey};
constexpr Key left{true, leftArrowKey};
constexpr Key right{true, rightArrowKey};

struct PadCase {
    GameMode mode;
    Control control;
    std::optional<Key> key;
};

std::vector<PadCase> padTable()
{
    std::vector<PadCase> table;
    for (GameMode mode : {Playing, TitleMenu, GameOverMenu, HighScores}) {
        const bool run = mode == Playing;
        const std::vector<PadCase> rows = {
            // In the table A moves to the next initial; Start saves.
            {mode, a, run ? space : mode == HighScores ? right : enter},
            {mode, b, run ? std::optional<Key>(enter) : noKey},
            {mode, y, detail},
            {mode, start, run ? pause : enter},
            {mode, x, noKey},
            {mode, back, noKey},
            {mode, guide, noKey},
            {mode, shoulder, noKey},
            {mode, dpadUp, up},
            {mode, dpadDown, down},
            {mode, dpadLeft, left},
            {mode, dpadRight, right},
            {mode, stickUp, up},
            {mode, stickDown, down},
            {mode, stickLeft, left},
            {mode, stickRight, right},
        };
        table.insert(table.end(), rows.begin(), rows.end());
    }
    return table;
}

TEST_F(Pad, EveryControlInEveryModeDoesWhatItsKeyDoes)
{
    for (const PadCase& c : padTable()) {
        SCOPED_TRACE(std::string(modeName(c.mode)) + ", " + c.control.name);
        TearDown();
        SetUp();
        enter(c.mode);
        if (c.key) {
            if (c.key->special)
                handleSpecialKey(c.key->code, 0, 0);
            else
                handleKey(static_cast<unsigned char>(c.key->code), 0, 0);
        }
        const Observed want = observe();
        TearDown();
        SetUp();
        enter(c.mode);
        // The pad has seen the mode before the press begins.
        poll();
        c.control.use(*this);

        expectSame(observe(), want);
    }
}

// A tapped for ramps as the countdown ends goes on into the table, where it only moves along
// the initials; Start saves.
TEST_F(Pad, ATappedThroughTheEndOfARunNeverSavesTheTable)
{
    enter(Playing);
    tap(SDL_CONTROLLER_BUTTON_A);
    ASSERT_NE(ramp, nullptr);
    enter(HighScores);
    editCursor = 0;
    for (int i = 0; i < 6; ++i)
        tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(gameMode, HighScores);
    EXPECT_EQ(editCursor, 2) << "A went to the last initial and stays there";
    EXPECT_EQ(std::string(highScoreInitials[0]), "BBB");
    EXPECT_FALSE(std::filesystem::exists("data/scores.dat"));
    tap(SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(gameMode, GameOverMenu);
    awaitSave(-1);
    EXPECT_TRUE(std::filesystem::exists("data/scores.dat")) << "Start saved the table";
}

// However the game-over menu came (Start on the pad, Enter on the keys), a press already down
// as it appeared counts for nothing, held or repeating, until let go; the next one plays.
TEST_F(Pad, OnTheGameOverMenuOnlyAPressBegunAfterItAppearedCounts)
{
    struct Case {
        const char* what;
        std::function<void(Pad&)> leaveTheTable;  // with some control still down
    };
    auto enterKeyWith = [](SDL_GameControllerButton b) {
        return [b](Pad& test) {
            test.pad->button(b, true);
            handleKey(enterKey, 0, 0);
        };
    };
    const Case cases[] = {
        {"A down as Enter saves", enterKeyWith(SDL_CONTROLLER_BUTTON_A)},
        {"Start down as Enter saves", enterKeyWith(SDL_CONTROLLER_BUTTON_START)},
        {"D-pad down held as Enter saves", enterKeyWith(SDL_CONTROLLER_BUTTON_DPAD_DOWN)},
        {"D-pad down in the poll of Start", [](Pad& test) {
             test.pad->button(SDL_CONTROLLER_BUTTON_START, true);
             test.pad->button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
             test.poll();
         }},
        {"the stick pushed in the poll of Start", [](Pad& test) {
             test.pad->button(SDL_CONTROLLER_BUTTON_START, true);
             test.pad->stick(0, 32767);
             test.poll();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        enter(HighScores);
        poll();
        c.leaveTheTable(*this);
        ASSERT_EQ(gameMode, GameOverMenu);
        // Held past the arrows' repeat delay.
        for (int i = 0; i < 2 * padRepeatDelayMillis / tickMillis; ++i)
            poll();
        EXPECT_EQ(gameMode, GameOverMenu);
        EXPECT_EQ(menuSelection, 0);
        pad->button(SDL_CONTROLLER_BUTTON_A, false);
        pad->button(SDL_CONTROLLER_BUTTON_START, false);
        pad->button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
        pad->stick(0, 0);
        poll();
        EXPECT_EQ(gameMode, GameOverMenu) << "let go";
        tap(SDL_CONTROLLER_BUTTON_A);
        EXPECT_EQ(gameMode, Playing) << "a new A plays";
    }
}

TEST_F(Pad, StartPausesAndResumesARunAndTheRunTakesNoPressWhilePaused)
{
    enter(Playing);
    tap(SDL_CONTROLLER_BUTTON_START);
    ASSERT_TRUE(isPaused());
    tap(SDL_CONTROLLER_BUTTON_A);
    tap(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_EQ(ramp, nullptr);
    EXPECT_EQ(rampDistance, 150);
    tap(SDL_CONTROLLER_BUTTON_START);
    EXPECT_FALSE(isPaused());
    tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_NE(ramp, nullptr);
}

// The stick while aiming: each Left takes 10 off the distance, each Up adds 0.5 to the height.
TEST_F(Pad, TheStickPressesOncePerPushOutsideItsDeadZone)
{
    struct Step {
        const char* what;
        int x, y;
        std::int32_t distance;
        float height;
    };
    const Step steps[] = {
        {"inside the dead zone", -7000, 7000, 150, 10.0f},
        {"between the dead zone and a push", -15000, -15000, 150, 10.0f},
        {"pushed left", -16000, 0, 140, 10.0f},
        {"held there", -32768, 0, 140, 10.0f},
        {"back, but not inside the dead zone", -8500, 0, 140, 10.0f},
        {"out again: the same push", -30000, 0, 140, 10.0f},
        {"inside the dead zone", -8000, 0, 140, 10.0f},
        {"pushed again", -20000, 0, 130, 10.0f},
        {"swung up while still left", -12000, -25000, 130, 10.5f},
        {"centre", 0, 0, 130, 10.5f},
        {"diagonal, mostly up: Up alone", -20000, -30000, 130, 11.0f},
        {"centre", 0, 0, 130, 11.0f},
        {"right, past the push", 16000, 0, 140, 11.0f},
    };
    enter(Playing);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        pad->stick(s.x, s.y);
        poll();
        EXPECT_EQ(rampDistance, s.distance);
        EXPECT_EQ(rampHeight, s.height);
    }
}

// In the title menu every Up or Down moves the selection with a sound, so the sounds count
// the presses.
TEST_F(Pad, AHeldArrowRepeatsAfterTheKeyRepeatsDelayAtItsPaceAndStopsWhenLetGo)
{
    const std::int32_t heldFor = 1500;
    // One press, then one every interval from the delay on, polls falling on both.
    const int expected = 1 + 1 + (heldFor - padRepeatDelayMillis) / padRepeatIntervalMillis;
    for (bool stick : {false, true}) {
        SCOPED_TRACE(stick ? "the stick" : "the D-pad");
        TearDown();
        SetUp();
        enter(TitleMenu);
        const std::int32_t from = elapsedMillis();
        auto hold = [&](bool down) {
            if (stick)
                pad->stick(0, down ? 32767 : 0);
            else
                pad->button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, down);
        };
        hold(true);
        std::vector<std::int32_t> pressedAt;
        for (std::int32_t t = 0; t <= heldFor; t += tickMillis) {
            setTestClock(from + t);
            const std::size_t before = played().size();
            pollPadInput();
            if (played().size() > before)
                pressedAt.push_back(t);
        }
        hold(false);
        for (int i = 0; i < 20; ++i)
            poll();
        ASSERT_EQ(static_cast<int>(played().size()), expected);
        EXPECT_EQ(pressedAt.at(0), 0);
        EXPECT_EQ(pressedAt.at(1), padRepeatDelayMillis);
        for (std::size_t i = 2; i < pressedAt.size(); ++i)
            EXPECT_EQ(pressedAt[i] - pressedAt[i - 1], padRepeatIntervalMillis);
    }
}

TEST_F(Pad, AStallDoesNotBurstTheRepeat)
{
    enter(TitleMenu);
    pad->button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    poll();
    advanceTestClock(3000);
    poll();
    poll();
    pad->button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    poll();
    EXPECT_EQ(played().size(), 2u) << "the press, then one repeat after the stall";
}

TEST_F(Pad, AnUnpluggedPadPausesARunAndNothingElse)
{
    struct Case {
        GameMode mode;
        bool pausedBefore;
        bool pausedAfter;
    };
    const Case cases[] = {
        {Playing, false, true},
        {Playing, true, true},  // and it stays paused
        {TitleMenu, false, false},
        {GameOverMenu, false, false},
        {HighScores, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(modeName(c.mode)) + (c.pausedBefore ? ", paused" : ""));
        TearDown();
        SetUp();
        enter(c.mode);
        if (c.pausedBefore)
            pauseRun();
        // Held as it goes: its arrow must not go on repeating.
        pad->button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
        poll();
        Observed want = observe();
        want.paused = c.pausedAfter;
        pad->unplug();
        for (int i = 0; i < 60; ++i)
            poll();
        EXPECT_EQ(openGamepadCount(), others);
        expectSame(observe(), want);
    }
}

TEST_F(Pad, TwoPadsPlayAsOneAndTheOneLeftPlaysOn)
{
    enter(Playing);
    std::optional<VirtualPad> second;
    second.emplace();
    ASSERT_TRUE(second->attached());
    poll();
    ASSERT_EQ(openGamepadCount(), others + 2);
    second->button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    poll();
    EXPECT_EQ(rampDistance, 140);
    // The same arrow on the other pad while the first holds it is no new press.
    tap(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_EQ(rampDistance, 140);
    second.reset();
    poll();
    EXPECT_EQ(openGamepadCount(), others + 1);
    EXPECT_TRUE(isPaused()) << "a pad unplugged during a run pauses it";
    tap(SDL_CONTROLLER_BUTTON_START);
    EXPECT_FALSE(isPaused());
    tap(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_EQ(rampDistance, 130);
}

TEST(PadPoll, IsCheapWithNoPadAndLeavesTheRestOfSDLsQueueAlone)
{
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    startPadInput();
    std::printf("bringing up SDL's game controllers: %.1f ms\n",
        std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    pollPadInput();
    if (openGamepadCount() > 0)
        GTEST_SKIP() << "a pad is plugged into this machine; the cost is measured with none";
    // Another part's events, the audio device's as SDL queues them, stay where they are.
    SDL_Event audio{};
    audio.type = SDL_AUDIODEVICEADDED;
    audio.adevice.which = 7;
    ASSERT_EQ(SDL_PushEvent(&audio), 1);
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    ASSERT_EQ(SDL_PushEvent(&user), 1);

    constexpr int polls = 20000;
    std::vector<double> micros;
    micros.reserve(polls);
    for (int i = 0; i < polls; ++i) {
        const auto t0 = Clock::now();
        pollPadInput();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double m : micros)
        sum += m;
    const double mean = sum / polls;
    std::printf("a poll with no pad: mean %.2f us, median %.2f us, 99.9th %.2f us, longest %.2f us\n", mean,
        micros[polls / 2], micros[polls * 999 / 1000], micros.back());
    RecordProperty("poll_mean_us", std::to_string(mean));
    // A tick is 16 ms; a loaded two-core machine under the sanitizers still leaves it 500-fold.
    EXPECT_LT(mean, 30.0);

    SDL_Event left[4];
    const int n = SDL_PeepEvents(left, 4, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(left[0].type, SDL_AUDIODEVICEADDED);
    EXPECT_EQ(left[0].adevice.which, 7u);
    EXPECT_EQ(left[1].type, SDL_USEREVENT);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}
