// The menus, the table and the backdrop as they come out of the game's own display().
#include "gl_test_window.h"

#include "game/state.h"
#include "platform/clock.h"
#include "render/backdrop.h"
#include "render/frame.h"
#include "render/ground.h"
#include "ui/highscores.h"
#include "ui/menu.h"
#include "world/ball.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <box2d/b2_body.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Draws whole frames through the game's display() on a clock the tests set, reads colour and depth
// back, and checks what landed where. Expected places are not stored as pixel numbers: the text's
// own coordinates go through gluProject with the projection and viewport the last frame left in
// GL, so a frame has to be drawn before a box is worked out. Overlay puts the shared game globals
// into a known state and turns a time into a picture; Backdrop builds on it with detail on and the
// ball moved to the scenery under test. Text is judged by the pixels of its colour inside its box
// and by its rightmost column.
constexpr int width = 800;
constexpr int height = 600;
constexpr float overlayZ = -20.0f;
constexpr float overlayScale = 0.01f;

// Window pixels, inclusive.
struct Rect {
    int x0, y0, x1, y1;
    bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The frame last shown, colour and depth, read once.
struct Frame {
    // Three bytes a pixel with no padding between rows; depth holds one float a pixel in the same
    // order. Row 0 is the bottom of the window, as gluProject counts, so projected boxes index
    // both arrays directly.
    std::vector<unsigned char> rgb;
    std::vector<float> depth;

    static Frame grab()
    {
        WindowPicture picture = grabWindow(width, height);
        return {std::move(picture.rgb), std::move(picture.depth)};
    }

    Pixel at(int x, int y) const
    {
        // Does no range check: callers stay inside the window through the clamping in count and
        // rightmost. Pixel (10, 2) starts at byte (2 * 800 + 10) * 3 = 4830.
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }

    // Clips r to the window first, so the test sees only coordinates that are valid indices into
    // rgb and depth. A box wholly outside, or with its corners swapped, counts 0.
    template <typename Test>
    int count(const Rect& r, Test test) const
    {
        int n = 0;
        for (int y = std::max(r.y0, 0); y <= std::min(r.y1, height - 1); ++y)
            for (int x = std::max(r.x0, 0); x <= std::min(r.x1, width - 1); ++x)
                n += test(x, y) ? 1 : 0;
        return n;
    }

    // The rightmost column in the rows of r holding a pixel of the colour; -1 if none.
    int rightmost(const Rect& r, const Pixel& colour) const
    {
        int found = -1;
        for (int y = std::max(r.y0, 0); y <= std::min(r.y1, height - 1); ++y)
            for (int x = std::max(r.x0, 0); x <= std::min(r.x1, width - 1); ++x)
                if (near(at(x, y), colour, 8))
                    found = std::max(found, x);
        return found;
    }
};

const Pixel red{255, 0, 0};
const Pixel white{255, 255, 255};
const Pixel yellow{255, 255, 0};

// In the font's own units, so callers multiply by the text's scale. The length is the sum of the
// characters' advances, including the gap after the last one, which is one reason the right ends
// are compared with some tolerance.
float textLength(const char* text)
{
    return static_cast<float>(glutStrokeLength(GLUT_STROKE_ROMAN, reinterpret_cast<const unsigned char*>(text)));
}

// Where a point lands with the given model-view matrix and the frame's projection.
void project(const GLdouble model[16], double x, double y, double z, double* wx, double* wy)
{
    // Only the model-view matrix is passed in; these two are whatever GL holds now, so call this
    // after the frame in question and before anything else changes them.
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double wz;
    gluProject(x, y, z, model, projection, viewport, wx, wy, &wz);
}

// The box a line of stroke text fills, with room for the Roman font's ascenders and
// descenders, from two corners in the given model-view.
Rect textBox(const GLdouble model[16], float x, float y, float z, float scale, const char* text)
{
    // The factors are in hundreds of font units. At the overlay's scale of 0.01 the box reaches
    // 0.05 to either side, 0.35 below the baseline and 1.25 above it.
    const float margin = 0.05f * 100.0f * scale;
    double ax, ay, bx, by;
    project(model, x - margin, y - 0.35f * 100.0f * scale, z, &ax, &ay);
    project(model, x + textLength(text) * scale + margin, y + 1.25f * 100.0f * scale, z, &bx, &by);
    // Rounded outwards, so that pixels the text only partly covers at the edges still fall in the
    // box.
    return {static_cast<int>(std::floor(ax)), static_cast<int>(std::floor(ay)),
        static_cast<int>(std::ceil(bx)), static_cast<int>(std::ceil(by))};
}

// Overlay text is placed in eye coordinates, so its boxes need no camera matrix.
const GLdouble identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Rect overlayBox(float x, float y, const char* text)
{
    return textBox(identity, x, y, overlayZ, overlayScale, text);
}

// The right end of a line of overlay text, in window columns.
double overlayRightEnd(float x, float y, const char* text)
{
    double wx, wy;
    // Without textBox's margin, as this is the column the last stroke is compared with.
    project(identity, x + textLength(text) * overlayScale, y, overlayZ, &wx, &wy);
    return wx;
}

class Overlay : public ::testing::Test {
protected:
    // The tests share one process and its globals, so each value a test may have changed is set
    // again here. The world is built once and kept; the window comes before it and before the
    // first display().
    void SetUp() override
    {
        useTestWindow(width, height);
        if (!world)
            createWorld();
        setTestClock(0);
        newRun();
        windowWidth = width;
        windowHeight = height;
        detailMode = false;
        chaseCamera = false;
        cameraBlend = 1.0f;
        skyBrightness = 1.0f;
        menuSelection = 0;
        // The first overlay reads the clock; the blinks count from there.
        gameMode = Playing;
        display();
    }
    void TearDown() override { useRealClock(); }

    Frame drawAt(std::int32_t sinceFirstFrame)
    {
        // Sets the time outright instead of adding to it, so cases may come in any order, later
        // times before earlier ones.
        setTestClock(overlayClockStart + sinceFirstFrame);
        display();
        return Frame::grab();
    }
};

TEST_F(Overlay, TheTitleMenuStandsWhereItsEyeCoordinatesPutIt)
{
    gameMode = TitleMenu;
    struct Text {
        float x, y;
        const char* text;
    };
    const Text texts[] = {{0, 0, "Loftline"}, {2, -2, "Play"}, {2, -4, "Help"}, {2, -6, "Quit"}, {0, -2, ">"}};
    // At 2500 ms the game-over menu would be showing the score; the title menu must still show the
    // name.
    Frame frame = drawAt(2500);

    std::vector<Rect> boxes;
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        Rect box = overlayBox(t.x, t.y, t.text);
        boxes.push_back(box);
        int strokes = frame.count(box, [&](int x, int y) { return near(frame.at(x, y), red, 8); });
        EXPECT_GT(strokes, 15);
        EXPECT_NEAR(frame.rightmost(box, red), overlayRightEnd(t.x, t.y, t.text), 6.0);
    }
    // Sweeps the whole window, so a text drawn twice or in the wrong place fails even when its
    // proper box is filled.
    int strays = frame.count({0, 0, width - 1, height - 1}, [&](int x, int y) {
        bool inside = std::any_of(boxes.begin(), boxes.end(), [&](const Rect& b) { return b.holds(x, y); });
        return !inside && near(frame.at(x, y), red, 8);
    });
    EXPECT_EQ(strays, 0) << "red outside every text's place";
}

TEST_F(Overlay, TheMarkerStandsOnTheSelectedRow)
{
    for (GameMode menu : {TitleMenu, GameOverMenu}) {
        gameMode = menu;
        for (std::int32_t selected = 0; selected < 3; ++selected) {
            SCOPED_TRACE(std::to_string(menu) + " selection " + std::to_string(selected));
            menuSelection = selected;
            Frame frame = drawAt(500);
            // All three rows are looked at, so a marker left behind on another row fails too. Rows
            // lie 2 apart and a box is 1.6 high: row 0 spans -2.35 to -0.75 and row 1 starts below
            // it, at -2.75 up.
            for (std::int32_t row = 0; row < 3; ++row) {
                Rect box = overlayBox(0.0f, -2.0f * static_cast<float>(row + 1), ">");
                int strokes = frame.count(box, [&](int x, int y) { return near(frame.at(x, y), red, 8); });
                if (row == selected)
                    EXPECT_GT(strokes, 10) << "row " << row;
                else
                    EXPECT_EQ(strokes, 0) << "row " << row;
            }
        }
    }
}

TEST_F(Overlay, TheGameOverHeadlineAlternatesWithTheScoreEveryTwoSeconds)
{
    score = 42;
    struct Case {
        GameMode mode;
        std::int32_t millis;
        const char* headline;
    };
    // The headline follows millis / 2000: 1999 gives 0 and the name, 2000 gives 1 and the score,
    // 4100 gives 2 and the name again, 6100 gives 3 and the score. The last case holds the title
    // menu to the name at a time when the other would show the score.
    const Case cases[] = {
        {GameOverMenu, 500, "Loftline"},
        {GameOverMenu, 1999, "Loftline"},
        {GameOverMenu, 2000, "Score: 42"},
        {GameOverMenu, 3900, "Score: 42"},
        {GameOverMenu, 4100, "Loftline"},
        {GameOverMenu, 6100, "Score: 42"},
        {TitleMenu, 2500, "Loftline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.millis) + " ms");
        gameMode = c.mode;
        Frame frame = drawAt(c.millis);
        // Wider than either headline, so that one running too long is seen to its real end and not
        // cut off at the expected one. The headlines are told apart by that end alone.
        Rect band = overlayBox(0.0f, 0.0f, "Score: 42 and more");
        EXPECT_NEAR(frame.rightmost(band, red), overlayRightEnd(0.0f, 0.0f, c.headline), 6.0);
    }
}

TEST_F(Overlay, TheNewRowBlinksWhiteEverySecondAndTheRestStaysRed)
{
    const char* initials[highScoreRows] = {"ANN", "BOB", "KEY", "DAN", "EVE"};
    const std::int32_t scores[highScoreRows] = {500, 400, 300, 200, 100};
    for (int row = 0; row < highScoreRows; ++row) {
        // Three letters and the terminating null: each row of the table must have room for four
        // bytes.
        std::strcpy(highScoreInitials[row], initials[row]);
        highScores[row] = scores[row];
    }
    gameMode = HighScores;
    // Row 2 is the new one, then -1, which matches no row, so that nothing may blink.
    for (std::int32_t entry : {2, -1}) {
        newEntryIndex = entry;
        for (std::int32_t millis : {500, 1500, 2500, 3500}) {
            SCOPED_TRACE("entry " + std::to_string(entry) + " at " + std::to_string(millis) + " ms");
            Frame frame = drawAt(millis);
            // Odd seconds are the white ones: 500 and 2500 ms give 0 and 2, red; 1500 and 3500
            // give 1 and 3, white.
            bool bright = (millis / 1000) % 2 == 1;

            Rect title = overlayBox(2.0f, 4.0f, "Highscores");
            EXPECT_GT(frame.count(title, [&](int x, int y) { return near(frame.at(x, y), red, 8); }), 30);
            for (int row = 0; row < highScoreRows; ++row) {
                char number[16];
                std::snprintf(number, sizeof number, "%d", scores[row]);
                // Row 0 stands at 2 and row 4 at -6, two units apart, under the title at 4.
                float y = 2.0f - 2.0f * static_cast<float>(row);
                bool blinking = row == entry && bright;
                for (Rect box : {overlayBox(2.0f, y, initials[row]), overlayBox(6.0f, y, number)}) {
                    int reds = frame.count(box, [&](int x, int y) { return near(frame.at(x, y), red, 8); });
                    int whites = frame.count(box, [&](int x, int y) { return near(frame.at(x, y), white, 8); });
                    // The two checks together ask for exactly one colour: a row drawn in both, or
                    // in neither, fails one of them.
                    EXPECT_EQ(reds > 10, !blinking) << "row " << row;
                    EXPECT_EQ(whites > 10, blinking) << "row " << row;
                }
            }
            // Measured on the top row, which is neither entry 2 nor -1 and so stays red at each of
            // the times.
            double scoreEnd = overlayRightEnd(6.0f, 2.0f, "500");
            EXPECT_NEAR(frame.rightmost(overlayBox(6.0f, 2.0f, "500"), red), scoreEnd, 6.0);
        }
    }
}

TEST_F(Overlay, TextLeavesLightingOnWithItsLineWidthAndColour)
{
    const float colour[4] = {0.25f, 0.5f, 0.75f, 0.125f};
    // Set to something other than the 2 expected below, so that the width read back has to come
    // from drawText.
    glLineWidth(1.0f);
    drawText(0.0f, 0.0f, -20.0f, 0.01f, colour, "Loftline");
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    GLfloat lineWidth = 0.0f, current[4] = {};
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    glGetFloatv(GL_CURRENT_COLOR, current);
    EXPECT_EQ(lineWidth, 2.0f);
    // Only the first three values are used.
    EXPECT_EQ(std::vector<float>(current, current + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
}

class Backdrop : public Overlay {
protected:
    void SetUp() override
    {
        // Comes first, since it turns detail off, and without detail display() draws no backdrop.
        Overlay::SetUp();
        gameMode = Playing;
        detailMode = true;
        boostTimer = 0;
    }

    // Moves the body directly, without a physics step. Call it before drawAt, so that the frame
    // and the camera matrix read after it belong to the new place.
    void putBall(float x, float y)
    {
        ball->body->SetTransform(b2Vec2(x, y), 0.0f);
    }

    // After a frame: the camera's model-view matrix, which the backdrop is drawn with.
    static void cameraMatrix(GLdouble model[16]) { glGetDoublev(GL_MODELVIEW_MATRIX, model); }
};

TEST_F(Backdrop, TheSignReadsTheTimeInEvenStretchesAndTheScoreInOddOnes)
{
    struct Case {
        float ballX;
        float signX;
        std::int32_t timeLeft, score;
        const char* text;
    };
    // The signs stand 4000 apart, at 1600 into each stretch. Ball x 5500 lies in stretch 1, odd,
    // so the sign at 5600 shows the score; -2500 lies in stretch -1, also odd, which holds only if
    // the division rounds down and not towards zero. Time counts 120 to the second, padded to four
    // characters: 1200 reads "10.0", and 95 / 120 = 0.79 reads " 0.8". The value not shown is set
    // as well, so a mix-up changes the text.
    const Case cases[] = {
        {1500.0f, 1600.0f, 1200, 99999, "10.0"},
        {5500.0f, 5600.0f, 1200, 12345, "12345"},
        {9500.0f, 9600.0f, 95, 12345, " 0.8"},
        {-2500.0f, -2400.0f, 1200, 7, "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        putBall(c.ballX, 20.0f);
        timeLeft = c.timeLeft;
        score = c.score;
        Frame frame = drawAt(0);
        GLdouble model[16];
        cameraMatrix(model);

        // The teapot, lit yellow, stands left of the sign: the text's right end is the sign's.
        Rect band = textBox(model, c.signX, signY, sceneryZ, signScale, "a line far longer than any sign");
        double endX, endY;
        project(model, c.signX + textLength(c.text) * signScale, signY, sceneryZ, &endX, &endY);
        EXPECT_NEAR(frame.rightmost(band, yellow), endX, 6.0);
        // The right end could be met by a few stray pixels; this asks for a body of yellow in the
        // text's own box.
        Rect box = textBox(model, c.signX, signY, sceneryZ, signScale, c.text);
        EXPECT_GT(frame.count(box, [&](int x, int y) { return near(frame.at(x, y), yellow, 8); }), 40);
    }
}

TEST_F(Backdrop, ConesAreWireframesOnlyWhileABoostLasts)
{
    // Looking level at the front row, where nothing stands before the cone at x 200.
    putBall(90.0f, -30.0f);
    struct Case {
        std::int32_t boostTimer;
        bool wire;
    };
    // Wire needs a timer above zero: 1 is the last value that gives it, while 0 and the negative
    // -5 give solid cones.
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{960, true}, Case{-5, false}}) {
        SCOPED_TRACE(c.boostTimer);
        boostTimer = c.boostTimer;
        Frame frame = drawAt(0);
        GLdouble model[16], projection[16];
        GLint viewport[4];
        cameraMatrix(model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);

        // Inside the cone's outline: its axis from 10 to 40 above the ground, 5 to each side.
        double ax, ay, bx, by, unused;
        gluProject(195.0, groundY + 10.0, coneFrontRowZ, model, projection, viewport, &ax, &ay, &unused);
        gluProject(205.0, groundY + 40.0, coneFrontRowZ, model, projection, viewport, &bx, &by, &unused);
        // Rounded inwards, the opposite of textBox, so that no pixel on the edge reaches past the
        // cone's outline.
        Rect inside{static_cast<int>(std::ceil(ax)), static_cast<int>(std::ceil(ay)),
            static_cast<int>(std::floor(bx)), static_cast<int>(std::floor(by))};
        // A box too small, or turned inside out, would make the comparison below mean nothing.
        ASSERT_GT(inside.x1 - inside.x0, 5);
        ASSERT_GT(inside.y1 - inside.y0, 20);

        // A pixel shows the cone when the nearest surface there is the cone's front half.
        int onCone = frame.count(inside, [&](int x, int y) {
            double wx, wy, wz;
            // Takes the pixel's centre and its stored depth back to world coordinates, with the
            // same matrices the frame was drawn with. Through a gap in the wires the surface found
            // lies behind the cone's axis, so its z falls outside the range below.
            gluUnProject(x + 0.5, y + 0.5, frame.depth[static_cast<std::size_t>(y) * width + x], model,
                projection, viewport, &wx, &wy, &wz);
            return wz > coneFrontRowZ && wz < coneFrontRowZ + coneRadius + 1.0;
        });
        // Both ends count, hence the + 1: columns 100 to 109 are ten. This is not clipped to the
        // window as count is, so the box has to lie wholly inside it for a solid cone to match.
        int all = (inside.x1 - inside.x0 + 1) * (inside.y1 - inside.y0 + 1);
        if (c.wire)
            EXPECT_LT(onCone, all * 3 / 4);
        else
            EXPECT_EQ(onCone, all);
    }
}

TEST_F(Backdrop, TheTeapotTurnsAtEveryBackdropAndNeverStartsOver)
{
    // Compared with the angle found here, not with zero, because earlier tests in the same process
    // have turned the teapot too. Each backdrop adds 0.4: two make 0.8, the frame without detail
    // adds nothing, and the third makes 1.2.
    float before = teapotAngle;
    display();
    display();
    EXPECT_FLOAT_EQ(teapotAngle, before + 0.8f);
    newRun();
    detailMode = false;
    display();
    EXPECT_FLOAT_EQ(teapotAngle, before + 0.8f) << "no backdrop without detail";
    detailMode = true;
    display();
    EXPECT_FLOAT_EQ(teapotAngle, before + 1.2f);
}

}
