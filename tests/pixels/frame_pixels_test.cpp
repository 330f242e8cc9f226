/*
 * Draws real frames into a test window and checks the colour of single pixels. Each test sets up
 * the globals, calls display(), and then uses at() to project a world point through the matrices
 * which that frame left behind. Lighting shifts the colours, so lit surfaces are compared by ratio
 * or direction, and only the unlit sky by value. skyBrightness carries over from frame to frame,
 * so SetUp() puts it back to full.
 */
#include "gl_test_window.h"

#include "game/state.h"
#include "platform/clock.h"
#include "render/frame.h"
#include "render/ground.h"
#include "world/ball.h"
#include "world/bonus.h"
#include "world/obstacle.h"
#include "world/ramp.h"
#include "world/road.h"

#include <GL/freeglut.h>
#include <box2d/b2_body.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// SetUp() makes the window current before anything is drawn, and sets the mode after newRun().
// windowWidth and windowHeight are set by hand to match the window.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useTestWindow(800, 600);
        if (!world)
            createWorld();
        setTestClock(0);
        newRun();
        gameMode = Playing;
        detailMode = true;
        chaseCamera = false;
        cameraBlend = 1.0f;
        skyBrightness = 1.0f;
        windowWidth = 800;
        windowHeight = 600;
    }
    void TearDown() override { useRealClock(); }

    // Where a world point lands on screen with the camera the last frame used.
    static Pixel at(float x, float y, float z)
    {
        // These are the matrices in force now, so a point must be read after the display() it
        // belongs to and before the next one.
        GLdouble model[16], projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLdouble wx, wy, wz;
        gluProject(x, y, z, model, projection, viewport, &wx, &wy, &wz);
        return readPixel(static_cast<int>(std::lround(wx)), static_cast<int>(std::lround(wy)));
    }

    // Rows count from the bottom, as OpenGL has them, so height - 3 is near the top edge.
    static Pixel skyCorner() { return readPixel(2, glutGet(GLUT_WINDOW_HEIGHT) - 3); }
};

TEST_F(FrameTest, SkyAtFullBrightness)
{
    display();
    // (0.3, 0.5, 0.8) in bytes.
    Pixel sky = skyCorner();
    EXPECT_TRUE(near(sky, {77, 128, 204})) << describe(sky);
}

TEST_F(FrameTest, SkyEasesTowardHalfWithTenCleared)
{
    // The target brightness is 0.5, so the first frame gives 1 - 0.01 * 0.5 = 0.995.
    obstaclesCleared = 10;
    display();
    // One frame moves 1 % of the way: brightness 0.995.
    Pixel first = skyCorner();
    EXPECT_TRUE(near(first, {76, 127, 203})) << describe(first);
    detailMode = false;
    // The remaining gap shrinks by 1 % a frame: 0.5 * 0.99^801 is about 0.00016, within the 0.001
    // allowed.
    for (int i = 0; i < 800; ++i)
        display();
    EXPECT_NEAR(skyBrightness, 0.5f, 0.001f);
    Pixel settled = skyCorner();
    EXPECT_TRUE(near(settled, {38, 64, 102})) << describe(settled);
}

TEST_F(FrameTest, GroundEarthAndBall)
{
    display();
    b2Vec2 p = ball->getPosition();
    Pixel ballPixel = at(p.x, p.y, thingDepth);
    // A margin over the other channels, not an exact value, since light changes the shade.
    EXPECT_GT(ballPixel.b, ballPixel.r + 80) << describe(ballPixel);
    EXPECT_GT(ballPixel.b, ballPixel.g + 80) << describe(ballPixel);

    // The ground behind the road, well above the earth face's top edge.
    Pixel ground = at(p.x + 110.0f, groundY, -300.0f);
    EXPECT_GT(ground.g, 2 * ground.r) << describe(ground);
    EXPECT_GT(ground.g, 2 * ground.b) << describe(ground);

    // The earth face below the ground's front edge: dark, reddish brown.
    Pixel earth = at(p.x + 110.0f, groundY - 15.0f, 0.0f);
    EXPECT_LT(earth.r, 60) << describe(earth);
    EXPECT_GE(earth.r, earth.g) << describe(earth);
    EXPECT_GE(earth.g, earth.b) << describe(earth);
    EXPECT_GT(earth.r, earth.b) << describe(earth);
}

TEST_F(FrameTest, PlainGroundWithoutDetailIsTheSameGreen)
{
    display();
    // Read once and used for both frames, so both pixels come from the same world point.
    b2Vec2 p = ball->getPosition();
    Pixel tiled = at(p.x + 110.0f, groundY, -300.0f);
    detailMode = false;
    display();
    Pixel plain = at(p.x + 110.0f, groundY, -300.0f);
    EXPECT_GT(plain.g, 2 * plain.r) << describe(plain);
    // Lit only at its far corners, the single quad shows no pool of light.
    EXPECT_NE(describe(plain), describe(tiled));
}

TEST_F(FrameTest, AspectIsClampedButTheViewportFillsTheWindow)
{
    struct Case {
        int width, height;
        double aspect;
    };
    // The window ratios are 0.6, 4.0 and 1.6. The first two are held at the limits 1.2 and 2.0,
    // and the third lies between them and is kept.
    for (Case c : {Case{600, 1000, 1.2}, Case{1600, 400, 2.0}, Case{1000, 625, 1.6}}) {
        useTestWindow(c.width, c.height);
        windowWidth = c.width;
        windowHeight = c.height;
        display();
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);
        GLdouble m[16];
        glGetDoublev(GL_PROJECTION_MATRIX, m);
        // In a perspective matrix m[5] is the cotangent of half the vertical angle, and m[0] is
        // that divided by the aspect. An aspect of 1.2 gives 90 / 1.2 = 75 degrees, and 2.0 gives
        // 45.
        double fieldOfView = 2.0 * std::atan(1.0 / m[5]) * 180.0 / M_PI;
        EXPECT_NEAR(m[5] / m[0], c.aspect, 1e-4) << c.width << "x" << c.height;
        EXPECT_NEAR(fieldOfView, 90.0 / c.aspect, 1e-3);
        // The sky reaches both top corners: the picture is stretched, not cropped.
        Pixel left = readPixel(1, c.height - 2), right = readPixel(c.width - 2, c.height - 2);
        EXPECT_TRUE(near(left, {77, 128, 204})) << describe(left);
        EXPECT_TRUE(near(right, {77, 128, 204})) << describe(right);
    }
}

}

namespace {

TEST_F(FrameTest, RoadObstacleBonusAndRampInTheirColours)
{
    for (int i = 0; i < 30; ++i)
        road->extend();
    // The block spans y from 30 to 50, so the point at y = 40 is halfway up its left side.
    obstacle = new Obstacle(world, 200.0f, 30.0f, 20.0f);
    bonus = new Bonus(world, 60.0f, 45.0f);
    rampMode = false;
    placeRamp();  // toe at (170, 60), 10 high
    detailMode = false;
    display();

    // Takes the cosine of the angle between the pixel and the wanted colour, which ignores
    // brightness. For red, (200, 10, 10) gives 0.998 and passes, while an even grey gives 0.577
    // and fails.
    auto dominant = [](const Pixel& p, float r, float g, float b) {
        // The lit colour keeps the material's proportions roughly; compare by direction.
        float len = std::sqrt(float(p.r * p.r + p.g * p.g + p.b * p.b));
        float m = std::sqrt(r * r + g * g + b * b);
        // A nearly black pixel has no reliable direction, and a fully black one would divide by
        // zero.
        if (len < 20.0f)
            return false;
        return (p.r * r + p.g * g + p.b * b) / (len * m) > 0.97f;
    };
    // The road's top where it passes x = 40, in the middle of the picture's left half.
    float roadY = 0.0f;
    for (b2Fixture* f = road->currentBody->GetFixtureList(); f; f = f->GetNext()) {
        const auto* edge = static_cast<const b2EdgeShape*>(f->GetShape());
        // The range is half open, so a joint belongs to one segment only. Segments start at -200 +
        // 30k, so x = 40 is the start of k = 8 and its first height is used.
        if (edge->m_vertex1.x <= 40.0f && 40.0f < edge->m_vertex2.x)
            roadY = edge->m_vertex1.y
                + (edge->m_vertex2.y - edge->m_vertex1.y) * (40.0f - edge->m_vertex1.x) / 30.0f;
    }
    Pixel roadPixel = at(40.0f, roadY, 5.0f);
    EXPECT_TRUE(dominant(roadPixel, 1, 1, 1)) << describe(roadPixel);
    // The camera stands left of the block and sees its left side.
    Pixel block = at(200.0f, 40.0f, 5.0f);
    EXPECT_TRUE(dominant(block, 1, 0, 0)) << describe(block);
    Pixel ring = at(64.0f, 45.0f, 7.0f);
    EXPECT_TRUE(dominant(ring, 1, 0, 1)) << describe(ring);
    // Halfway along the base of 15 the slope has risen 5 of its 10, so the point (177.5, 65) lies
    // on the slope.
    Pixel wedge = at(177.5f, 65.0f, 5.0f);
    EXPECT_TRUE(dominant(wedge, 1.0f, 0.6f, 0.4f)) << describe(wedge);

    // This fixture's TearDown() restores only the clock, so the ramp and rampMode are put back
    // here.
    delete ramp;
    ramp = nullptr;
    rampMode = true;
}

TEST_F(FrameTest, AimMarkerOnlyWhilePlaying)
{
    detailMode = false;
    b2Vec2 p = ball->getPosition();
    const float d = static_cast<float>(rampDistance), h = rampHeight;
    for (GameMode mode : {Playing, TitleMenu}) {
        gameMode = mode;
        display();
        // With the start values this is 12 along and 4 up. A ramp 15 long and 10 high reaches 8
        // there, so the point lies well inside such an outline.
        Pixel marker = at(p.x + d + 12.0f, p.y + markerHeightAboveBall + h * 0.4f, markerDepth);
        // All three channels must be bright, which the sky fails on red (77) and green (128).
        bool white = marker.r > 150 && marker.g > 150 && marker.b > 150;
        EXPECT_EQ(white, mode == Playing) << describe(marker);
    }
}

}
