// display() leaves out what the camera cannot see, replays fixed solids from display lists and
// draws the tiled ground in patches coloured on the processor; none of that may change the
// picture a player sees. Each scene is drawn by display() and by displayImmediate(), from the
// same state, and every pixel of the window is compared, to the level. The only pixels that
// may go either way are ties: where the reference frame finds two surfaces at the depth it
// shows (a cone's base on the ground, a wire cone's base circle, the road's edge over a
// support's face), and display() shows one at that depth too. A pixel of the right depth and
// the wrong colour is a difference, on the ground as anywhere; so is a pixel left open
// between two patches, which shows the sky.
#include "immediate_frame.h"
#include "scenes.h"

#include "render/backdrop.h"
#include "render/frame.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Float rounding may differ by a level where a vertex is shared, a solid replayed or the
// ground's colour worked out on the processor.
constexpr int tolerance = 1;
// How near the depth shown (window depth, 0 to 1) a second surface must lie to tie with it:
// 32 times a float's rounding of depths near 1 (2^-24). A wire cone's base circle and the
// ground under it need 7 (a line's depth is taken along it, the ground's at the pixel's
// middle); surfaces apart by a hair more than rounding do not tie.
constexpr float tieMargin = 32.0f / 16777216.0f;
// Per picture. The most at the time of writing: 63, where the boost's wire cones stand on
// the ground; elsewhere a few, along cones' bases.
constexpr int tiesAllowed = 100;

struct Difference {
    int beyondTolerance = 0;  // pixels off by more than the tolerance, not at a tie
    int ties = 0;             // off by more, where two surfaces meet at the depth shown
    int seams = 0;            // pixels where the reference finds two surfaces at its depth
    int anyAtAll = 0;
    int largest = 0;  // levels, at the pixels beyond tolerance
};

// counts: how many surfaces the reference drew at the depth it shows, per pixel.
Difference compare(const Picture& expected, const std::vector<unsigned char>& counts, const Picture& actual)
{
    Difference d;
    for (std::size_t i = 0; i < actual.depth.size(); ++i) {
        const int worst = worstChannel(expected, actual, i);
        const bool seam = counts[3 * i] >= 2;
        d.seams += seam ? 1 : 0;
        d.anyAtAll += worst > 0 ? 1 : 0;
        if (worst <= tolerance)
            continue;
        // display() shows one of the surfaces that meet there: one at that depth.
        if (seam && std::fabs(expected.depth[i] - actual.depth[i]) <= tieMargin) {
            ++d.ties;
        } else {
            ++d.beyondTolerance;
            d.largest = std::max(d.largest, worst);
        }
    }
    return d;
}

class SamePictureTest : public SceneTest {
protected:
    void TearDown() override
    {
        std::printf("%d pictures: %d pixels not exactly the same, %d of them ties\n", views,
            differentAtAll, ties);
        SceneTest::TearDown();
    }

    // Both ways from the same state; the state moves on as after one frame.
    void look(const std::string& scene) override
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
        countSurfacesAtTheFront(tieMargin);
        const std::vector<unsigned char> counts = grabWindow(width, height).rgb;
        restore();
        display();
        Picture actual = grabWindow(width, height);
        Difference d = compare(expected, counts, actual);
        std::printf("%-30s %7d pixels not exactly the same; %5d where two surfaces meet, %3d of them "
                    "ties\n",
            scene.c_str(), d.anyAtAll, d.seams, d.ties);
        bool same = d.beyondTolerance == 0 && d.ties <= tiesAllowed;
        EXPECT_TRUE(same) << scene << ": " << d.beyondTolerance << " pixels off by more than "
                          << tolerance << " level (up to " << d.largest << ") and " << d.ties
                          << " ties; saved as "
                          << (same ? std::string("-") : saveBoth(scene, expected.rgb, actual.rgb, counts));
        ties += d.ties;
        differentAtAll += d.anyAtAll;
    }

    std::string saveBoth(const std::string& scene, const std::vector<unsigned char>& expected,
        const std::vector<unsigned char>& actual, const std::vector<unsigned char>& counts) const
    {
        std::string stem = "/tmp/loftline-" + scene;
        savePpm(stem + "-immediate.ppm", expected);
        savePpm(stem + "-display.ppm", actual);
        std::vector<unsigned char> seams(counts.size());
        for (std::size_t i = 0; i < counts.size(); ++i)
            seams[i] = static_cast<unsigned char>(std::min(255, counts[i] * 80));
        savePpm(stem + "-seams.ppm", seams);
        return stem + "-{immediate,display,seams}.ppm";
    }

    int ties = 0;
    int differentAtAll = 0;
};

TEST_F(SamePictureTest, TitleRunAlongTheRoad)
{
    titleRunAlongTheRoad();
}

TEST_F(SamePictureTest, PlayWithBlockRampRingAndAimMarker)
{
    playWithBlockRampRingAndAimMarker();
}

TEST_F(SamePictureTest, CameraBelowTheGround)
{
    cameraBelowTheGround();
}

TEST_F(SamePictureTest, SpinningTeapotInView)
{
    spinningTeapotInView();
}

TEST_F(SamePictureTest, OtherWindowShapes)
{
    otherWindowShapes();
}

}
