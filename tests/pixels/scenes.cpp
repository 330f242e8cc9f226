#include "scenes.h"

#include "game/simulation.h"
#include "game/state.h"
#include "platform/clock.h"
#include "render/backdrop.h"
#include "render/frame.h"
#include "world/ball.h"
#include "world/bonus.h"
#include "world/obstacle.h"
#include "world/ramp.h"
#include "world/road.h"

#include <GL/freeglut.h>
#include <box2d/b2_body.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {
constexpr int tickMillis = 16;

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
}

int worstChannel(const Picture& a, const Picture& b, std::size_t pixel)
{
    int worst = 0;
    for (std::size_t c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(a.rgb[3 * pixel + c]) - int(b.rgb[3 * pixel + c])));
    return worst;
}

void SceneTest::SetUp()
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

void SceneTest::TearDown()
{
    destroyThing(ramp);
    rampMode = true;
    useRealClock();
}

void SceneTest::useSize(int w, int h)
{
    useTestWindow(w, h);
    width = w;
    height = h;
    windowWidth = w;
    windowHeight = h;
}

void SceneTest::roll(int ticks)
{
    for (int i = 0; i < ticks; ++i) {
        advanceTestClock(tickMillis);
        advanceSimulation();
    }
}

void SceneTest::everyView(const std::string& scene)
{
    for (bool detail : {true, false}) {
        detailMode = detail;
        for (float pose : {1.0f, 0.0f, 0.4f}) {
            chaseCamera = pose < 0.5f;
            cameraBlend = pose;
            look(scene + (detail ? "-detail" : "-plain") + "-pose" + std::to_string(int(pose * 10.0f)));
            ++views;
        }
    }
    detailMode = true;
    chaseCamera = false;
    cameraBlend = 1.0f;
}

void SceneTest::titleRunAlongTheRoad()
{
    const int ticks[] = {0, 400, 900, 2500};
    int done = 0;
    for (int t : ticks) {
        roll(t - done);
        done = t;
        everyView("title" + std::to_string(t));
    }
    EXPECT_EQ(views, 4 * 6);
}

void SceneTest::playWithBlockRampRingAndAimMarker()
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
    boostTimer = 100;
    everyView("play-boost");
    boostTimer = 0;
    destroyThing(bonus);
}

void SceneTest::cameraBelowTheGround()
{
    roll(100);
    b2Vec2 p = ball->getPosition();
    ball->body->SetTransform(b2Vec2(p.x, -150.0f), 0.0f);
    everyView("below");
}

void SceneTest::spinningTeapotInView()
{
    roll(100);
    ball->body->SetTransform(b2Vec2(1400.0f, 40.0f), 0.0f);
    for (float angle : {0.0f, 123.6f, 271.2f}) {
        teapotAngle = angle;
        everyView("teapot" + std::to_string(int(angle)));
    }
}

void SceneTest::otherWindowShapes()
{
    roll(400);
    for (auto size : {std::pair<int, int>{600, 1000}, {1600, 400}, {800, 600}}) {
        useSize(size.first, size.second);
        everyView("window" + std::to_string(size.first) + "x" + std::to_string(size.second));
    }
}

Unprojection unprojection()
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
    Unprojection u;
    invert(m, u.inverse);
    u.width = viewport[2];
    u.height = viewport[3];
    return u;
}

bool Unprojection::world(const std::vector<float>& depth, int x, int y, double out[3]) const
{
    const double d = depth[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    if (d >= 1.0)
        return false;
    const double ndc[4] = {2.0 * (x + 0.5) / width - 1.0, 2.0 * (y + 0.5) / height - 1.0, 2.0 * d - 1.0, 1.0};
    double w[4] = {0.0, 0.0, 0.0, 0.0};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            w[r] += inverse[k * 4 + r] * ndc[k];
    for (int k = 0; k < 3; ++k)
        out[k] = w[k] / w[3];
    return true;
}

void SceneTest::savePpm(const std::string& path, const std::vector<unsigned char>& rgb) const
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        for (int row = height - 1; row >= 0; --row)
            std::fwrite(&rgb[static_cast<std::size_t>(row) * width * 3], 1, static_cast<std::size_t>(width) * 3, f);
        std::fclose(f);
    }
}
