// The paused caption read off real frames of the game's own display(), in an X server of the
// test's own: its strokes against every pixel around them, in the relative luminance of
// WCAG 2, over cones and ground, sky and road, with detail on and off and either camera.
#include "gl_test_window.h"
#include "private_display.h"

#include "app/startup.h"
#include "game/state.h"
#include "platform/clock.h"
#include "render/frame.h"
#include "ui/menu.h"
#include "world/ball.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <box2d/b2_body.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A handheld's screen; the caption stands in the same eye coordinates at every size.
constexpr int width = 1280;
constexpr int height = 720;
constexpr double leastContrast = 4.5;
// Around a stroke: every pixel this near that is not a stroke itself.
constexpr int surround = 3;

// An X server for the whole binary; the window is closed before the server goes.
class OwnDisplay : public testing::Environment {
public:
    void SetUp() override { display = std::make_unique<PrivateDisplay>(1920, 1080); }
    void TearDown() override
    {
        if (windowId)
            glutExit();
        display.reset();
    }

private:
    std::unique_ptr<PrivateDisplay> display;
};
const testing::Environment* const ownDisplay = testing::AddGlobalTestEnvironment(new OwnDisplay);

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

// Window pixels, inclusive, from the bottom left.
struct Rect {
    int x0, y0, x1, y1;
};

// A box of the overlay's eye coordinates (z = -20) on the window, with the frame's projection.
Rect onWindow(float x0, float y0, float x1, float y1)
{
    const GLdouble identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double ax, ay, bx, by, z;
    gluProject(x0, y0, -20.0, identity, projection, viewport, &ax, &ay, &z);
    gluProject(x1, y1, -20.0, identity, projection, viewport, &bx, &by, &z);
    return {std::max(0, static_cast<int>(std::floor(ax))), std::max(0, static_cast<int>(std::floor(ay))),
        std::min(width - 1, static_cast<int>(std::ceil(bx))), std::min(height - 1, static_cast<int>(std::ceil(by)))};
}

// The caption's line and the hint's under it, with room for the descender of p.
Rect captionBox() { return onWindow(0.0f, -0.05f, 4.9f, 1.05f); }
Rect hintBox() { return onWindow(0.0f, -1.25f, 4.2f, -0.35f); }

struct Picture {
    WindowPicture frame = grabWindow(width, height);

    Pixel at(int x, int y) const
    {
        const unsigned char* p = &frame.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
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
            if (!stroke(x, y))
                continue;
            ++r.strokes;
            for (int ny = std::max(0, y - surround); ny <= std::min(height - 1, y + surround); ++ny)
                for (int nx = std::max(0, x - surround); nx <= std::min(width - 1, x + surround); ++nx) {
                    if (stroke(nx, ny))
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
        useTestWindow(width, height);
        if (!world)
            createWorld();
        setTestClock(0);
        newRun();
        windowWidth = width;
        windowHeight = height;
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
    const Picture running;
    const Rect box = captionBox();
    int behind = 0, all = 0;
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x, ++all)
            behind += looksLike(running.at(x, y), s.behind) ? 1 : 0;
    ASSERT_GT(behind, all / 3) << "the scene is not the one the case names";

    pauseRun();
    ASSERT_TRUE(isPaused());
    display();
    const Picture paused;
    const std::string where = std::string("/tmp/loftline-paused-") + s.name + ".ppm";
    struct Text {
        const char* what;
        Rect box;
        Pixel colour;
        int leastStrokes;
    };
    const Text texts[] = {
        {"\"Paused\"", box, {255, 0, 0}, 300},
        {"\"p or Start\"", hintBox(), {255, 255, 255}, 150},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.what);
        const Reading r = readText(paused, t.box, t.colour);
        EXPECT_GT(r.strokes, t.leastStrokes);
        EXPECT_GT(r.around, r.strokes);
        EXPECT_GE(r.least, leastContrast) << "against " << describe(r.worst);
        if (HasFailure())
            saveFrame(where);
        std::printf("%s %s: %d strokes, least contrast %.2f : 1 against %s\n", s.name, t.what, r.strokes,
            r.least, describe(r.worst).c_str());
    }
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

}
