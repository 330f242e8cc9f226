// display() leaves out what the camera cannot see, replays fixed solids from display lists and
// draws the tiled ground in patches coloured on the processor; none of that may change the
// picture a player sees. Each scene is drawn by display() and by displayImmediate(), from the
// same state, and every pixel of the window is compared: where the ground shows, to a couple of
// levels (a patch's plane lies within a level of its tiles' corners), everywhere else to the
// level. A pixel left between two patches shows the sky and fails by far.
#include "gl_test_window.h"
#include "immediate_frame.h"

#include "game/simulation.h"
#include "game/state.h"
#include "platform/clock.h"
#include "render/backdrop.h"
#include "render/frame.h"
#include "render/ground.h"
#include "world/ball.h"
#include "world/bonus.h"
#include "world/obstacle.h"
#include "world/ramp.h"
#include "world/road.h"

#include <GL/freeglut.h>
#include <box2d/b2_body.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Float rounding may differ by a level where a vertex is shared or a solid replayed.
constexpr int tolerance = 1;
// Where the ground shows: a patch's plane within a level of its tiles' corners, and a level
// of rounding on top.
constexpr int groundTolerance = 2;
// How near the ground's plane a pixel's depth puts it to count as ground there.
constexpr double groundPlaneMargin = 0.5;
// Where two surfaces lie in one plane (a cone's base or a foot's top on the ground) the
// last bits of float arithmetic decide which shows, and immediate mode itself flips such
// pixels with where its vertex buffer happens to be cut. They are told by both pictures
// having the same depth there; a surface left out or misplaced changes the depth.
constexpr float tieDepth = 1.0e-5f;
constexpr int tiesAllowed = 50;  // per picture, a few pixels along such seams
// A line lying on the ground (a wire cone's base circle) against the ground seen
// edge-on: a few hundred pixels of the circles go either way.
constexpr int groundPlaneTiesAllowed = 500;
constexpr int tickMillis = 16;

using Picture = WindowPicture;

struct Difference {
    int beyondTolerance = 0;  // pixels off by more than their tolerance, not at a tie
    int ties = 0;             // off by more, at the same depth
    int groundPlaneTies = 0;  // off by more, both surfaces in the ground's plane
    int anyAtAll = 0;
    int largest = 0;          // levels, at the pixels beyond tolerance
    int groundDifferent = 0;  // ground pixels not exactly the same, ties left out
    int groundLargest = 0;    // levels, at those
    int elsewhereDifferent = 0;  // other pixels not exactly the same, ties left out
};

int worstChannel(const Picture& a, const Picture& b, std::size_t i)
{
    int worst = 0;
    for (std::size_t c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(a.rgb[3 * i + c]) - int(b.rgb[3 * i + c])));
    return worst;
}

// groundShows and groundActual: where each picture's depth lies on the ground's plane.
Difference compare(const Picture& expected, const std::vector<bool>& groundShows, const Picture& actual,
    const std::vector<bool>& groundActual)
{
    Difference d;
    for (std::size_t i = 0; i < actual.depth.size(); ++i) {
        const int worst = worstChannel(expected, actual, i);
        const bool ground = groundShows[i];
        // Seen edge-on, a surface lying on the ground (a wire cone's base) and the ground differ
        // in depth by more than the rounding elsewhere; both are in the ground's plane.
        const bool sameDepth = std::fabs(expected.depth[i] - actual.depth[i]) <= tieDepth;
        const bool tie = sameDepth || (ground && groundActual[i]);
        d.anyAtAll += worst > 0 ? 1 : 0;
        if (worst > 0 && !(tie && worst > (ground ? groundTolerance : tolerance))) {
            if (ground) {
                ++d.groundDifferent;
                d.groundLargest = std::max(d.groundLargest, worst);
            } else {
                ++d.elsewhereDifferent;
            }
        }
        if (worst <= (ground ? groundTolerance : tolerance))
            continue;
        if (ground && groundActual[i]) {
            ++d.groundPlaneTies;
        } else if (sameDepth) {
            ++d.ties;
        } else {
            ++d.beyondTolerance;
            d.largest = std::max(d.largest, worst);
        }
    }
    return d;
}


// A 4x4 matrix's inverse by Gauss-Jordan elimination with partial pivoting.
void invert(const double in[16], double out[16])
{
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = in[c * 4 + r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        std::swap(a[c], a[pivot]);
        const double p = a[c][c];
        for (double& v : a[c])
            v /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == c)
                continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = a[r][c + 4];
}

// Where the ground shows in a picture: the pixels whose depth, taken back through the frame's
// projection and camera (left set when display() returns), lands on the ground's plane.
std::vector<bool> groundPixels(const Picture& picture)
{
    double modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double m[16];  // projection x model-view, column-major
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            m[c * 4 + r] = 0.0;
            for (int k = 0; k < 4; ++k)
                m[c * 4 + r] += projection[k * 4 + r] * modelview[c * 4 + k];
        }
    double inverse[16];
    invert(m, inverse);
    std::vector<bool> ground(picture.depth.size(), false);
    const int w = viewport[2], h = viewport[3];
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            const double d = picture.depth[i];
            if (d >= 1.0)
                continue;
            const double ndc[4] = {2.0 * (x + 0.5) / w - 1.0, 2.0 * (y + 0.5) / h - 1.0, 2.0 * d - 1.0, 1.0};
            double world[4] = {0.0, 0.0, 0.0, 0.0};
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    world[r] += inverse[k * 4 + r] * ndc[k];
            const double wy = world[1] / world[3], wz = world[2] / world[3];
            ground[i] = std::fabs(wy - groundY) < groundPlaneMargin && wz <= groundPlaneMargin
                && wz >= -plainGroundDepth - groundPlaneMargin;
        }
    }
    return ground;
}

class SamePictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!world)
            createWorld();
        setTestClock(0);
        std::srand(7);
        newRun();
        enterTitleMenu();
        detailMode = true;
        chaseCamera = false;
        cameraBlend = 1.0f;
        skyBrightness = 1.0f;
        boostTimer = 0;
        useSize(1920, 1080);
    }

    void TearDown() override
    {
        std::printf("%d pictures: %d pixels not exactly the same, %d of them ties between "
                    "surfaces in one plane\n",
            scenes, differentAtAll, ties);
        destroyThing(ramp);
        rampMode = true;
        useRealClock();
    }

    void useSize(int w, int h)
    {
        useTestWindow(w, h);
        width = w;
        height = h;
        windowWidth = w;
        windowHeight = h;
    }

    static void roll(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            advanceTestClock(tickMillis);
            advanceSimulation();
        }
    }

    // Both ways from the same state; the state moves on as after one frame.
    void expectSamePicture(const std::string& scene)
    {
        const float blend = cameraBlend, sky = skyBrightness, teapot = teapotAngle;
        auto restore = [&] {
            cameraBlend = blend;
            skyBrightness = sky;
            teapotAngle = teapot;
        };
        displayImmediate();
        Picture expected = grabWindow(width, height);
        restore();
        display();
        Picture actual = grabWindow(width, height);
        const std::vector<bool> ground = groundPixels(expected);
        Difference d = compare(expected, ground, actual, groundPixels(actual));
        std::printf("%-30s ground: %6d pixels differ, by up to %d; elsewhere: %2d differ; ties: "
                    "%3d at one depth, %3d in the ground's plane\n",
            scene.c_str(), d.groundDifferent, d.groundLargest, d.elsewhereDifferent, d.ties,
            d.groundPlaneTies);
        bool same = d.beyondTolerance == 0 && d.ties <= tiesAllowed
            && d.groundPlaneTies <= groundPlaneTiesAllowed;
        EXPECT_TRUE(same) << scene << ": " << d.beyondTolerance << " pixels off by more than "
                          << tolerance << " (" << groundTolerance << " on the ground; up to "
                          << d.largest << "), " << d.groundPlaneTies << " in the ground's plane and " << d.ties
                          << " ties; saved as "
                          << (same ? std::string("-") : saveBoth(scene, expected.rgb, actual.rgb));
        ties += d.ties;
        differentAtAll += d.anyAtAll;
        ++scenes;
    }

    std::string saveBoth(const std::string& scene, const std::vector<unsigned char>& expected,
        const std::vector<unsigned char>& actual) const
    {
        std::string stem = "/tmp/loftline-" + scene;
        savePpm(stem + "-immediate.ppm", expected);
        savePpm(stem + "-display.ppm", actual);
        return stem + "-{immediate,display}.ppm";
    }

    void savePpm(const std::string& path, const std::vector<unsigned char>& rgb) const
    {
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", width, height);
            for (int row = height - 1; row >= 0; --row)
                std::fwrite(&rgb[static_cast<std::size_t>(row) * width * 3], 1,
                    static_cast<std::size_t>(width) * 3, f);
            std::fclose(f);
        }
    }

    // Detail on and off, from the overview, the chase and a pose between them.
    void everyView(const std::string& scene)
    {
        for (bool detail : {true, false}) {
            detailMode = detail;
            for (float pose : {1.0f, 0.0f, 0.4f}) {
                chaseCamera = pose < 0.5f;
                cameraBlend = pose;
                expectSamePicture(scene + (detail ? "-detail" : "-plain") + "-pose"
                    + std::to_string(int(pose * 10.0f)));
            }
        }
        detailMode = true;
        chaseCamera = false;
        cameraBlend = 1.0f;
    }

    int width = 0, height = 0;
    int scenes = 0;
    int ties = 0;
    int differentAtAll = 0;
};

TEST_F(SamePictureTest, TitleRunAlongTheRoad)
{
    // The start, the first blocks, and far enough on for two road bodies and a later
    // stretch of scenery.
    const int ticks[] = {0, 400, 900, 2500};
    int done = 0;
    for (int t : ticks) {
        roll(t - done);
        done = t;
        everyView("title" + std::to_string(t));
    }
    EXPECT_EQ(scenes, 4 * 6);
}

TEST_F(SamePictureTest, PlayWithBlockRampRingAndAimMarker)
{
    roll(200);
    startRun();
    for (int i = 0; i < 30; ++i)
        road->extend();
    b2Vec2 p = ball->getPosition();
    destroyThing(obstacle);
    obstacle = new Obstacle(world, p.x + 120.0f, p.y + 30.0f, 20.0f);
    destroyThing(bonus);
    bonus = new Bonus(world, p.x + 60.0f, p.y + 45.0f);
    gameMode = Playing;
    rampMode = true;
    everyView("play-aiming");
    rampMode = false;
    placeRamp();
    everyView("play-ramp");
    // A boost turns the cones to wire.
    boostTimer = 100;
    everyView("play-boost");
    boostTimer = 0;
    destroyThing(bonus);
}

TEST_F(SamePictureTest, CameraBelowTheGround)
{
    // The road can sink far below the ground; the camera then looks up at it from beneath.
    roll(100);
    b2Vec2 p = ball->getPosition();
    ball->body->SetTransform(b2Vec2(p.x, -150.0f), 0.0f);
    everyView("below");
}

TEST_F(SamePictureTest, SpinningTeapotInView)
{
    // The teapot is replayed from a list and turned outside it; a few turns of it, close by.
    roll(100);
    ball->body->SetTransform(b2Vec2(1400.0f, 40.0f), 0.0f);
    for (float angle : {0.0f, 123.6f, 271.2f}) {
        teapotAngle = angle;
        everyView("teapot" + std::to_string(int(angle)));
    }
}

TEST_F(SamePictureTest, OtherWindowShapes)
{
    roll(400);
    // Narrower than the clamp, wider than it, and an ordinary one.
    for (auto size : {std::pair<int, int>{600, 1000}, {1600, 400}, {800, 600}}) {
        useSize(size.first, size.second);
        everyView("window" + std::to_string(size.first) + "x" + std::to_string(size.second));
    }
}

}
