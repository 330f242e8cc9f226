// Draws the help page's pictures with the game's own display(): the title menu, a jump over
// a block with the aim wedge floating ahead, and the high-score table. Writes title.ppm,
// jump.ppm and table.ppm into the folder given; tools/make_help_pictures turns them into
// the page's PNGs. Needs the X server named by DISPLAY; run from the repository's root.
#include "gl_test_window.h"

#include "game/simulation.h"
#include "game/state.h"
#include "platform/clock.h"
#include "render/frame.h"
#include "ui/highscores.h"
#include "ui/menu.h"
#include "world/ball.h"
#include "world/obstacle.h"
#include "world/ramp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int width = 960;
constexpr int height = 540;
constexpr int frameMillis = 16;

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
    for (int i = 0; i < 60 * 62; ++i) {
        timeLeft = 1200 * 3;  // the picture is about the jump, not the clock
        frame();
        if (!obstacle || !ball)
            continue;
        const float ahead = obstacle->getPosition().x - ball->getPosition().x;
        if (obstacle != thrownFor && ahead > 150.0f && ahead < 230.0f) {
            rampMode = false;
            placeRamp();
            thrownFor = obstacle;
        }
        // Right above the block, clear of it.
        const float size = obstacleSize(obstaclesCleared);
        const float lift = ball->getPosition().y - obstacle->getPosition().y - size;
        if (ramp && ahead < -0.3f * size && ahead > -0.7f * size && lift > 3.0f) {
            rampMode = true;
            destroyThing(ramp);
            rampDistance = 120;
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
