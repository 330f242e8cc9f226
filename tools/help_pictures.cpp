// Draws the help page's pictures with the game's own display(): the title menu, a jump over
// a block with the aim wedge floating ahead and the time left on the sign in the sky, and
// the high-score table. Writes title.ppm,
// jump.ppm and table.ppm into the folder given; tools/make_help_pictures turns them into
// the page's PNGs. Needs the X server named by DISPLAY; run from the repository's root.
#include "gl_test_window.h"

#include "game/simulation.h"
#include "game/state.h"
#include "platform/clock.h"
#include "render/backdrop.h"
#include "render/frame.h"
#include "ui/highscores.h"
#include "ui/menu.h"
#include "world/ball.h"
#include "world/obstacle.h"
#include "world/ramp.h"

#include <GL/freeglut.h>
#include <box2d/b2_body.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int width = 960;
constexpr int height = 540;
constexpr int frameMillis = 16;
// The clock is kept above this, so a run lasts until the picture comes and its sign reads a
// time a run may show.
constexpr std::int32_t leastTimeLeft = 900;
// Where the sign of the first stretch, beside the teapot, is in the overview camera's view.
constexpr float firstBlockX = 1450.0f;

// One timer tick of the game: the simulation, then a frame (the camera eases frame by frame).
void frame()
{
    advanceTestClock(frameMillis);
    advanceSimulation();
    display();
}

void frames(int n)
{
    for (int i = 0; i < n; ++i)
        frame();
}

bool save(const std::string& dir, const char* name)
{
    const std::string path = dir + "/" + name;
    saveFrame(path);
    std::FILE* check = std::fopen(path.c_str(), "rb");
    if (!check) {
        std::fprintf(stderr, "help_pictures: could not write %s\n", path.c_str());
        return false;
    }
    std::fclose(check);
    return true;
}

// Whether the last frame shows the whole sign, and shows the time on it: an even stretch.
bool signInView(float ballX)
{
    if (static_cast<long>(std::floor(ballX / stretchLength)) % 2 != 0)
        return false;
    const double signX = std::floor(ballX / stretchLength) * stretchLength + signOffset;
    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double ax, ay, bx, by, z;
    gluProject(signX, signY, sceneryZ, model, projection, viewport, &ax, &ay, &z);
    // Room for the widest text the sign shows with the time, "%4.1f" of the seconds left.
    const double textWidth = glutStrokeLength(GLUT_STROKE_ROMAN, reinterpret_cast<const unsigned char*>("88.8")) * signScale;
    gluProject(signX + textWidth, signY + 100.0 * signScale, sceneryZ, model, projection, viewport, &bx, &by, &z);
    return ax > 0.0 && bx < width && ay > 0.0 && by < height;
}

// Plays a run with the ramp thrown ahead of every block, until the ball flies over one; then
// aims anew, as a player does while the ball is in the air, so the wedge shows.
bool jump()
{
    std::srand(7);
    startRun();
    // A few blocks into the run: larger blocks, a darker sky.
    obstaclesCleared = 6;
    rampHeight = 6.0f;
    const Obstacle* thrownFor = nullptr;
    bool moved = false;
    for (int i = 0; i < 60 * 62; ++i) {
        timeLeft = std::max(timeLeft, leastTimeLeft);
        frame();
        if (!obstacle || !ball)
            continue;
        // The first block drops where the jump over it comes with the sign in view.
        if (!moved) {
            obstacle->body->SetTransform(b2Vec2(firstBlockX, obstacle->getPosition().y), 0.0f);
            moved = true;
        }
        const float ahead = obstacle->getPosition().x - ball->getPosition().x;
        if (obstacle != thrownFor && ahead > 150.0f && ahead < 230.0f) {
            rampMode = false;
            placeRamp();
            thrownFor = obstacle;
        }
        // Right above the block, clear of it.
        const float size = obstacleSize(obstaclesCleared);
        const float lift = ball->getPosition().y - obstacle->getPosition().y - size;
        if (ramp && ahead < -0.3f * size && ahead > -0.7f * size && lift > 3.0f
            && signInView(ball->getPosition().x)) {
            rampMode = true;
            destroyThing(ramp);
            rampDistance = 170;  // clear of the sign
            rampHeight = 12.0f;
            display();
            return true;
        }
    }
    std::fprintf(stderr, "help_pictures: no jump came\n");
    return false;
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    useTestWindow(width, height);
    reshape(width, height);
    setTestClock(1000);
    createWorld();
    std::srand(3);
    newRun();
    detailMode = true;

    // The title menu a few seconds after start-up, over its unattended run.
    enterTitleMenu();
    frames(4 * 62);
    if (!save(dir, "title.ppm"))
        return 1;

    if (!jump() || !save(dir, "jump.ppm"))
        return 1;

    // The run rolls on out of the sign's sight and its clock runs out.
    for (int i = 0; i < 60 * 62 && signInView(ball->getPosition().x); ++i) {
        timeLeft = std::max(timeLeft, leastTimeLeft);
        frame();
    }
    timeLeft = 0;

    // The table after a good run, the new entry still AAA, in its white phase.
    const char* initials[highScoreRows] = {"MAX", "JOA", "ZOE", "AAA", "KIT"};
    const int scores[highScoreRows] = {412, 365, 290, 244, 178};
    for (int row = 0; row < highScoreRows; ++row) {
        std::snprintf(highScoreInitials[row], initialsSize, "%s", initials[row]);
        highScores[row] = scores[row];
    }
    score = scores[3];
    newEntryIndex = 3;
    editCursor = 0;
    gameMode = HighScores;
    setTestClock(overlayClockStart + 1200);
    display();
    return save(dir, "table.ppm") ? 0 : 1;
}
