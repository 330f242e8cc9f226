// The tiled ground alone, in each detail view of each scene: drawn in patches by
// drawTiledGround(), as display() draws it, and as every tile lit per corner by OpenGL
// (drawLitTiles()), over a clear colour the ground never takes, with nothing in front.
//
// On the screen, every pixel of the patches lies within a level of the tiles'; a pixel the
// tiles cover and the patches do not is a crack (it shows what lies behind), one the patches
// cover and the tiles do not lies outside the ground.
//
// On the screen a patch a level off mostly passes for rounding: the patches' planes lie up to
// a level from their tiles' corners by design, and a slowly changing colour sits a whole
// level off across a tile where it is near a half. So both are drawn again into a frame
// buffer of floats, where nothing is rounded: there green, the ground's brightest channel,
// lies within a level of the tiles', and red and blue, green scaled by the ground's colour
// under the grey lights, within that share of a level. A patch a level off in every channel
// is four levels off for red's share, and the check below plants one in every view.
#include "immediate_frame.h"
#include "scenes.h"

#include "game/state.h"
#include "render/frame.h"
#include "render/ground.h"
#include "render/material.h"
#include "render/tiled_ground.h"
#include "render/view_volume.h"
#include "world/ball.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/freeglut.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int tolerance = 1;  // levels, on the screen
constexpr float clearColour[3] = {1.0f, 0.0f, 1.0f};
// In floats: a patch's plane within a level of its tiles' corners, as it is drawn in green;
// the two ways of lighting a corner differ by far less than this on top.
constexpr double planeLevels = 1.0;
constexpr double lightingLevels = 0.02;
constexpr int tilesPerSide = 100;

bool isGround(const std::vector<float>& depth, std::size_t i)
{
    return depth[i] < 1.0f;
}

struct ScreenDifference {
    int covered = 0;  // pixels both pictures show the ground at
    int cracks = 0;   // the tiles' ground, not the patches'
    int outside = 0;  // the patches' ground, not the tiles'
    int beyond = 0;   // covered, off by more than the tolerance
    int largest = 0;  // levels
    int different = 0;
};

ScreenDifference compareOnScreen(const Picture& tiles, const Picture& patches)
{
    ScreenDifference d;
    for (std::size_t i = 0; i < tiles.depth.size(); ++i) {
        const bool a = isGround(tiles.depth, i), b = isGround(patches.depth, i);
        d.cracks += a && !b ? 1 : 0;
        d.outside += b && !a ? 1 : 0;
        if (!a || !b)
            continue;
        ++d.covered;
        const int worst = worstChannel(tiles, patches, i);
        d.largest = std::max(d.largest, worst);
        d.beyond += worst > tolerance ? 1 : 0;
        d.different += worst > 0 ? 1 : 0;
    }
    return d;
}

struct FloatPicture {
    std::vector<float> rgb;
    std::vector<float> depth;
};

struct FloatDifference {
    int beyond = 0;         // pixels where a channel lies further than its share of a level
    double largest[3] = {};  // levels, per channel
};

FloatDifference compareInFloats(const FloatPicture& tiles, const FloatPicture& patches)
{
    double bound[3];
    for (int c = 0; c < 3; ++c)
        bound[c] = planeLevels * groundColour[c] / groundColour[1] + lightingLevels;
    FloatDifference d;
    for (std::size_t i = 0; i < tiles.depth.size(); ++i) {
        if (!isGround(tiles.depth, i) || !isGround(patches.depth, i))
            continue;  // the screen's comparison counts those
        bool off = false;
        for (int c = 0; c < 3; ++c) {
            const double e = std::fabs(double(patches.rgb[3 * i + c]) - tiles.rgb[3 * i + c]) * 255.0;
            d.largest[c] = std::max(d.largest[c], e);
            off = off || e > bound[c];
        }
        d.beyond += off ? 1 : 0;
    }
    return d;
}

// A frame buffer of floats the size of the window, drawn into while it lives.
class FloatTarget {
public:
    FloatTarget(int width, int height) : width(width), height(height)
    {
        glGenFramebuffers(1, &frame);
        glBindFramebuffer(GL_FRAMEBUFFER, frame);
        glGenRenderbuffers(2, buffers);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32F, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~FloatTarget()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(2, buffers);
        glDeleteFramebuffers(1, &frame);
    }
    FloatPicture read() const
    {
        FloatPicture p;
        p.rgb.resize(std::size_t(width) * std::size_t(height) * 3);
        p.depth.resize(std::size_t(width) * std::size_t(height));
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_FLOAT, p.rgb.data());
        glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, p.depth.data());
        return p;
    }

    bool complete = false;

private:
    int width, height;
    GLuint frame = 0;
    GLuint buffers[2] = {0, 0};
};

// The pixels of a block of tiles, in the shape a patch takes: found from where the picture's
// depth puts each pixel on the ground.
std::vector<std::size_t> pixelsOfTiles(const FloatPicture& picture, const Unprojection& u, float centreX,
    int i0, int j0, int size)
{
    const double tileWidth = 2.0 * groundHalfWidth / tilesPerSide, tileDepth = tiledGroundDepth / tilesPerSide;
    std::vector<std::size_t> pixels;
    for (int y = 0; y < u.height; ++y)
        for (int x = 0; x < u.width; ++x) {
            double w[3];
            if (!u.world(picture.depth, x, y, w))
                continue;
            const int i = static_cast<int>(std::floor((w[0] - (centreX - groundHalfWidth)) / tileWidth));
            const int j = static_cast<int>(std::floor((w[2] + tiledGroundDepth) / tileDepth));
            if (i >= i0 && i < i0 + size && j >= j0 && j < j0 + size)
                pixels.push_back(std::size_t(y) * std::size_t(u.width) + std::size_t(x));
        }
    return pixels;
}

// The tile a pixel lies in, as its column and row.
bool tileAt(const FloatPicture& picture, const Unprojection& u, float centreX, std::size_t pixel, int& i, int& j)
{
    double w[3];
    if (!u.world(picture.depth, int(pixel % std::size_t(u.width)), int(pixel / std::size_t(u.width)), w))
        return false;
    i = static_cast<int>(std::floor((w[0] - (centreX - groundHalfWidth)) / (2.0 * groundHalfWidth / tilesPerSide)));
    j = static_cast<int>(std::floor((w[2] + tiledGroundDepth) / (tiledGroundDepth / tilesPerSide)));
    return i >= 0 && i < tilesPerSide && j >= 0 && j < tilesPerSide;
}

class TiledGroundTest : public SceneTest {
protected:
    void TearDown() override
    {
        std::printf("%d detail views: on the screen a patch a level off seen in %d of %d plants; in "
                    "floats in %d\n",
            detailViews, seenOnScreen, plants, seenInFloats);
        SceneTest::TearDown();
    }

    // The frame's projection, camera and lights as display() sets them, and the ground alone
    // in them, as draw draws it. Nothing of the scene's state moves on.
    template <typename Draw>
    void drawGroundAlone(Draw draw)
    {
        const float sky = skyBrightness;
        reshape(windowWidth, windowHeight);
        skyBrightness = sky;
        glClearColor(clearColour[0], clearColour[1], clearColour[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const b2Vec2 p = ball->getPosition();
        const CameraPose pose = cameraPose(p, cameraBlend);
        gluLookAt(pose.eye[0], pose.eye[1], pose.eye[2], pose.centre[0], pose.centre[1], pose.centre[2], 0.0, 1.0, 0.0);
        const double eye[3] = {pose.eye[0], pose.eye[1], pose.eye[2]};
        const double centre[3] = {pose.centre[0], pose.centre[1], pose.centre[2]};
        const double up[3] = {0.0, 1.0, 0.0};
        const float aspect = clampAspect(static_cast<float>(width) / static_cast<float>(height));
        const ViewVolume view = ViewVolume::perspective(
            fieldOfViewTimesAspect / aspect, aspect, nearPlane, farPlane, eye, centre, up);
        placeLights(p);
        setMaterial(groundColour, flatShininess);
        draw(p, view);
    }

    static void patches(const b2Vec2& p, const ViewVolume& view)
    {
        drawTiledGround(p.x, groundY, groundHalfWidth, tiledGroundDepth, view);
    }

    static void tiles(const b2Vec2& p, const ViewVolume&)
    {
        drawLitTiles(p);
    }

    void look(const std::string& scene) override
    {
        if (!detailMode)
            return;  // the plain ground is one quad, the same both ways
        ++detailViews;
        drawGroundAlone(patches);
        glFinish();
        Picture patchesShown = grabWindow(width, height);
        drawGroundAlone(tiles);
        glFinish();
        const Picture tilesShown = grabWindow(width, height);
        const ScreenDifference screen = compareOnScreen(tilesShown, patchesShown);

        FloatTarget target(width, height);
        ASSERT_TRUE(target.complete) << "no frame buffer of floats";
        drawGroundAlone(patches);
        FloatPicture patchesInFloats = target.read();
        drawGroundAlone(tiles);
        const FloatPicture tilesInFloats = target.read();
        const Unprojection unproject = unprojection();
        const FloatDifference floats = compareInFloats(tilesInFloats, patchesInFloats);

        std::printf("%-30s %7d ground pixels: %7d differ, by up to %d; %d cracks, %d outside; in floats "
                    "up to %.3f %.3f %.3f levels\n",
            scene.c_str(), screen.covered, screen.different, screen.largest, screen.cracks, screen.outside,
            floats.largest[0], floats.largest[1], floats.largest[2]);
        EXPECT_GT(screen.covered, 0) << scene;
        EXPECT_EQ(screen.cracks, 0) << scene << ": pixels between patches";
        EXPECT_EQ(screen.outside, 0) << scene << ": patches beyond the tiles' outline";
        EXPECT_EQ(screen.beyond, 0) << scene << ": ground pixels off by more than " << tolerance
                                    << " level (up to " << screen.largest << ")";
        EXPECT_EQ(floats.beyond, 0) << scene << ": in floats up to " << floats.largest[0] << ", "
                                    << floats.largest[1] << ", " << floats.largest[2] << " levels";
        if (screen.beyond == 0 && floats.beyond == 0)
            expectALevelOffIsSeen(scene, patchesShown, tilesShown, patchesInFloats, tilesInFloats, unproject);
    }

    // The comparisons themselves see a patch a level off: the patches' pictures with the block
    // of 2 by 2 tiles under the middle of the ground's pixels a level lighter, then darker.
    void expectALevelOffIsSeen(const std::string& scene, Picture& shown, const Picture& tilesShown,
        FloatPicture& inFloats, const FloatPicture& tilesInFloats, const Unprojection& unproject)
    {
        std::vector<std::size_t> ground;
        for (std::size_t i = 0; i < inFloats.depth.size(); ++i)
            if (isGround(inFloats.depth, i))
                ground.push_back(i);
        const float centreX = ball->getPosition().x;
        int i = 0, j = 0;
        ASSERT_TRUE(tileAt(inFloats, unproject, centreX, ground[ground.size() / 2], i, j)) << scene;
        const std::vector<std::size_t> patch = pixelsOfTiles(inFloats, unproject, centreX,
            std::min(i, tilesPerSide - 2), std::min(j, tilesPerSide - 2), 2);
        ASSERT_FALSE(patch.empty()) << scene;
        for (int sign : {1, -1}) {
            ++plants;
            const Picture keptShown = shown;
            const std::vector<float> kept = inFloats.rgb;
            for (std::size_t k : patch)
                for (std::size_t c = 0; c < 3; ++c) {
                    const int v = shown.rgb[3 * k + c] + sign;
                    shown.rgb[3 * k + c] = static_cast<unsigned char>(std::min(255, std::max(0, v)));
                    inFloats.rgb[3 * k + c] += float(sign) / 255.0f;
                }
            const bool onScreen = compareOnScreen(tilesShown, shown).beyond > 0;
            const bool inFloatsSeen = compareInFloats(tilesInFloats, inFloats).beyond > 0;
            seenOnScreen += onScreen ? 1 : 0;
            seenInFloats += inFloatsSeen ? 1 : 0;
            EXPECT_TRUE(inFloatsSeen) << scene << ": a patch of " << patch.size() << " pixels a level "
                                      << (sign > 0 ? "lighter" : "darker") << " passes";
            shown = keptShown;
            inFloats.rgb = kept;
        }
    }

    int detailViews = 0;
    int plants = 0;
    int seenOnScreen = 0;
    int seenInFloats = 0;
};

TEST_F(TiledGroundTest, TitleRunAlongTheRoad)
{
    titleRunAlongTheRoad();
}

TEST_F(TiledGroundTest, PlayWithBlockRampRingAndAimMarker)
{
    playWithBlockRampRingAndAimMarker();
}

TEST_F(TiledGroundTest, CameraBelowTheGround)
{
    cameraBelowTheGround();
}

TEST_F(TiledGroundTest, SpinningTeapotInView)
{
    spinningTeapotInView();
}

TEST_F(TiledGroundTest, OtherWindowShapes)
{
    otherWindowShapes();
}

}
