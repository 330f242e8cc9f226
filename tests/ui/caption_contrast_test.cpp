// The paused caption read off real frames, in an X server of the test's own: its strokes
// against every pixel around them, in the relative luminance of WCAG 2, over cones and
// ground, sky and road, with detail on and off and either camera. Frames of the game's own
// display() in a test window, where the scene is set exactly, and screenshots of the real
// game paused by a player's keys.
#include "game_process.h"
#include "gl_test_window.h"
#include "screen_reader.h"

#include "app/startup.h"
#include "game/state.h"
#include "platform/clock.h"
#include "render/frame.h"
#include "ui/menu.h"
#include "world/ball.h"

#include <GL/freeglut.h>
#include <box2d/b2_body.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A handheld's screen; the caption stands in the same eye coordinates at every size.
constexpr int testWidth = 1280;
constexpr int testHeight = 720;
constexpr double leastContrast = 4.5;
// Around a stroke: every pixel this near that is not a stroke itself.
constexpr int surround = 3;

double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const Pixel& p)
{
    return 0.2126 * linear(p.r) + 0.7152 * linear(p.g) + 0.0722 * linear(p.b);
}

double contrast(const Pixel& a, const Pixel& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Pixels of a picture, inclusive, rows from the top.
struct Rect {
    int x0, y0, x1, y1;
};

// A picture of a window, or of the part of it round the caption, rows from the top; x and y
// are the window's pixels.
struct Picture {
    int windowWidth = 0, windowHeight = 0;
    int left = 0, top = 0, width = 0, height = 0;  // the part held
    std::vector<Pixel> pixels;

    Pixel at(int x, int y) const { return pixels[static_cast<std::size_t>(y - top) * width + (x - left)]; }
    bool holds(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }

    // The frame display() last showed in the test window.
    static Picture shown()
    {
        const WindowPicture frame = grabWindow(testWidth, testHeight);
        Picture p{testWidth, testHeight, 0, 0, testWidth, testHeight, {}};
        for (int y = testHeight - 1; y >= 0; --y)
            for (int x = 0; x < testWidth; ++x) {
                const unsigned char* c = &frame.rgb[(static_cast<std::size_t>(y) * testWidth + x) * 3];
                p.pixels.push_back({c[0], c[1], c[2]});
            }
        return p;
    }

    // The caption's part of the game's window as the X server has it: without a window
    // manager the window may sit a pixel off the screen, its middle never does.
    static Picture onScreen(ScreenReader& screen, const WindowGeometry& window)
    {
        Picture p{window.width, window.height, 0, 0, 0, 0, {}};
        const Rect caption = p.captionBox(), hint = p.hintBox();
        p.left = std::min(caption.x0, hint.x0) - surround;
        p.top = caption.y0 - surround;
        p.width = std::max(caption.x1, hint.x1) + surround + 1 - p.left;
        p.height = hint.y1 + surround + 1 - p.top;
        for (std::uint32_t c : screen.colours(window, {p.left, p.top, p.width, p.height}, 1))
            p.pixels.push_back({static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xff), static_cast<int>(c & 0xff)});
        if (p.pixels.size() != static_cast<std::size_t>(p.width) * p.height)
            p.width = 0;
        return p;
    }

    // A box of the overlay's eye coordinates (z = -20) in the game's projection: the
    // width-to-height ratio kept within 1.2 to 2.0, a vertical field of 90 degrees over it.
    Rect eyeBox(float x0, float y0, float x1, float y1) const
    {
        const double aspect = clampAspect(static_cast<float>(windowWidth) / static_cast<float>(windowHeight));
        const double f = 1.0 / std::tan(fieldOfViewTimesAspect / aspect / 2.0 * M_PI / 180.0);
        auto column = [&](float x) { return (f / aspect * x / 20.0 + 1.0) / 2.0 * windowWidth; };
        auto row = [&](float y) { return (1.0 - f * y / 20.0) / 2.0 * windowHeight; };
        return {static_cast<int>(std::floor(column(x0))), static_cast<int>(std::floor(row(y1))),
            static_cast<int>(std::ceil(column(x1))), static_cast<int>(std::ceil(row(y0)))};
    }

    // The caption's line and the hint's under it, with room for the descender of p.
    Rect captionBox() const { return eyeBox(0.0f, -0.05f, 4.9f, 1.05f); }
    Rect hintBox() const { return eyeBox(0.0f, -1.25f, 4.2f, -0.35f); }
};

struct Reading {
    int strokes = 0;
    int around = 0;
    double least = 1e9;  // the lowest contrast of a stroke against a pixel near it
    Pixel worst{0, 0, 0};
};

// Strokes are the pixels of the text's colour in the box; each is held against every pixel
// within reach of it that is not one.
Reading readText(const Picture& picture, const Rect& box, const Pixel& colour)
{
    auto stroke = [&](int x, int y) { return near(picture.at(x, y), colour, 8); };
    Reading r;
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x) {
            if (!picture.holds(x, y) || !stroke(x, y))
                continue;
            ++r.strokes;
            for (int ny = y - surround; ny <= y + surround; ++ny)
                for (int nx = x - surround; nx <= x + surround; ++nx) {
                    if (!picture.holds(nx, ny) || stroke(nx, ny))
                        continue;
                    ++r.around;
                    const double c = contrast(picture.at(x, y), picture.at(nx, ny));
                    if (c < r.least) {
                        r.least = c;
                        r.worst = picture.at(nx, ny);
                    }
                }
        }
    return r;
}

// The caption and the hint under it, each against what surrounds its strokes.
void expectReadable(const Picture& picture, const std::string& scene)
{
    struct Text {
        const char* what;
        Rect box;
        Pixel colour;
        int leastStrokes;
    };
    const Text texts[] = {
        {"\"Paused\"", picture.captionBox(), {255, 0, 0}, 300},
        {"\"p or Start\"", picture.hintBox(), {255, 255, 255}, 150},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.what);
        const Reading r = readText(picture, t.box, t.colour);
        EXPECT_GT(r.strokes, t.leastStrokes);
        EXPECT_GT(r.around, r.strokes);
        EXPECT_GE(r.least, leastContrast) << "against " << describe(r.worst);
        std::printf("%s %s: %d strokes, least contrast %.2f : 1 against %s\n", scene.c_str(), t.what, r.strokes,
            r.least, describe(r.worst).c_str());
    }
}

// What lies behind the caption in the running frame, where no caption is drawn.
enum class Behind { Green, Sky };

bool looksLike(const Pixel& p, Behind behind)
{
    if (behind == Behind::Green)
        return p.g > p.r + 20 && p.g > p.b + 20;
    return p.b > p.r + 40 && p.b > p.g + 20;
}

struct Scene {
    const char* name;
    bool detail;
    bool chase;
    float ballX, ballY;
    int cleared;  // obstacles cleared: the sky darkens with them
    Behind behind;
};

void PrintTo(const Scene& s, std::ostream* out)
{
    *out << s.name;
}

class PausedCaption : public testing::TestWithParam<Scene> {
protected:
    void SetUp() override
    {
        useTestWindow(testWidth, testHeight);
        if (!world)
            createWorld();
        setTestClock(0);
        newRun();
        windowWidth = testWidth;
        windowHeight = testHeight;
        gameMode = Playing;
    }
    void TearDown() override { useRealClock(); }

    void setScene(const Scene& s)
    {
        detailMode = s.detail;
        chaseCamera = s.chase;
        cameraBlend = s.chase ? 0.0f : 1.0f;
        obstaclesCleared = s.cleared;
        skyBrightness = skyTarget(s.cleared);
        ball->body->SetTransform(b2Vec2(s.ballX, s.ballY), 0.0f);
    }
};

TEST_P(PausedCaption, ReadsAtLeastFourAndAHalfToOneOverWhateverIsBehind)
{
    const Scene& s = GetParam();
    setScene(s);
    display();
    const Picture running = Picture::shown();
    const Rect box = running.captionBox();
    int behind = 0, all = 0;
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x, ++all)
            behind += looksLike(running.at(x, y), s.behind) ? 1 : 0;
    ASSERT_GT(behind, all / 3) << "the scene is not the one the case names";

    pauseRun();
    ASSERT_TRUE(isPaused());
    display();
    expectReadable(Picture::shown(), s.name);
    if (HasFailure())
        saveFrame(std::string("/tmp/loftline-paused-") + s.name + ".ppm");
}

// The ball stands still where it is put: paused, the world is not stepped.
const Scene scenes[] = {
    {"overview_detail_cones_and_ground", true, false, 300.0f, 20.0f, 0, Behind::Green},
    {"overview_plain_ground", false, false, 300.0f, 20.0f, 0, Behind::Green},
    {"overview_detail_dark_sky", true, false, 300.0f, 20.0f, 20, Behind::Green},
    {"chase_detail_sky", true, true, 300.0f, 20.0f, 0, Behind::Sky},
    {"chase_plain_sky", false, true, 300.0f, 20.0f, 0, Behind::Sky},
};
INSTANTIATE_TEST_SUITE_P(Scenes, PausedCaption, testing::ValuesIn(scenes),
    [](const testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

// The real game, paused with p in either camera, detail on and off (t works while paused).
// Every look waits for the game's own steps: the ticks and frames that answer a key.
TEST(PausedGame, ItsCaptionReadsInEveryCameraWithDetailOnAndOff)
{
    GameProcess::Options options;
    options.env = {{"SDL_AUDIODRIVER", "dummy"}};
    GameProcess game(options);
    ScreenReader screen;
    ASSERT_TRUE(game.waitForWindow()) << game.output();
    auto window = [&] { return game.windowGeometry(); };
    ASSERT_TRUE(waitFor([&] { return screen.menuShown(window()); }, 30s)) << "the title menu";
    // Until `frames` frames have been drawn since step `from`.
    auto drawn = [&](std::size_t from, int frames) {
        return game.waitForSteps([&](const GameSteps& s) { return s.count(GameStep::Frame, from) >= frames; });
    };
    // The key read, then its frame and two ticks more: the picture that answers it.
    auto answered = [&](const std::string& key) {
        const std::optional<std::size_t> read = game.pressRead(key);
        return read && drawn(*read, 1) && game.waitForTicks(2);
    };
    const std::optional<std::size_t> play = game.pressRead("Return");
    ASSERT_TRUE(play) << "Play read by the game";
    ASSERT_TRUE(waitFor([&] { return !screen.menuShown(window()); }, 10s)) << "the run to start";

    auto whole = [&] { return screen.colours(window(), {0, 0, window().width, window().height}, 4); };
    for (const char* camera : {"overview", "chase"}) {
        if (std::string(camera) == "chase") {
            ASSERT_TRUE(answered("p"));
            ASSERT_TRUE(waitFor([&] { return !screen.pausedShown(window()); }, 5s)) << "going on";
            // The camera eases a twentieth of the way at each frame: well there in 120.
            const std::optional<std::size_t> chase = game.pressRead("Return");
            ASSERT_TRUE(chase && drawn(*chase, 120)) << "the chase camera's frames";
        } else {
            // The ball on the road, rolling for a second.
            ASSERT_TRUE(drawn(*play, 60)) << "the run's first second";
        }
        ASSERT_TRUE(answered("p")) << camera;
        ASSERT_TRUE(waitFor([&] { return screen.pausedShown(window()); }, 5s)) << camera;
        for (const char* detail : {"detail", "plain"}) {
            const std::string scene = std::string(camera) + "_" + detail;
            SCOPED_TRACE(scene);
            if (std::string(detail) == "plain") {
                const std::vector<std::uint32_t> before = whole();
                ASSERT_TRUE(answered("t"));
                ASSERT_TRUE(waitFor([&] { return whole() != before; }, 5s)) << "the frame without detail";
            }
            const Picture picture = Picture::onScreen(screen, window());
            ASSERT_GT(picture.width, 0) << "the caption's part of the screen";
            expectReadable(picture, scene);
        }
        ASSERT_TRUE(answered("t"));
    }
    game.press("Escape");
    EXPECT_EQ(game.waitForExit(10000), 0);
    expectLeftInTheTickOf(game, "Escape");
}

}
