#pragma once
// The scenes the picture tests look at, each from every view: detail on and off, from the
// overview, the chase and a pose between them. A test says what it does with each view
// (look); the scenes set up the world, the window and the camera for it.
#include "gl_test_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Picture = WindowPicture;

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One view of a scene, the state set; it may draw as many frames as it likes, as long
    // as the state it leaves is as after one frame of display().
    virtual void look(const std::string& scene) = 0;

    // The start, the first blocks, and far enough on for two road bodies and a later
    // stretch of scenery.
    void titleRunAlongTheRoad();
    // In play: the aim marker, a block and a ring with its spot; then a ramp; then a boost,
    // which turns the cones to wire.
    void playWithBlockRampRingAndAimMarker();
    // The road can sink far below the ground; the camera then looks up at it from beneath.
    void cameraBelowTheGround();
    // The teapot is replayed from a list and turned outside it; a few turns of it, close by.
    void spinningTeapotInView();
    // Narrower than the clamp, wider than it, and an ordinary one.
    void otherWindowShapes();

    void useSize(int w, int h);
    static void roll(int ticks);
    void everyView(const std::string& scene);

    void savePpm(const std::string& path, const std::vector<unsigned char>& rgb) const;

    int width = 0, height = 0;
    int views = 0;
};

// Where a picture's pixels lie in the world, taken back from their depth through the
// projection, camera and viewport OpenGL holds now (display() leaves its own set).
struct Unprojection {
    double inverse[16];
    int width, height;
    // From a picture's depth; false where nothing was drawn.
    bool world(const std::vector<float>& depth, int x, int y, double out[3]) const;
};
Unprojection unprojection();

// The largest difference of a pixel's channels between two pictures, in levels.
int worstChannel(const Picture& a, const Picture& b, std::size_t pixel);
