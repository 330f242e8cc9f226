#include "ui/input.h"

#include "app/window_mode.h"
#include "audio/sound.h"
#include "game/state.h"
#include "render/frame.h"
#include "render/still_picture.h"
#include "ui/menu.h"
#include "world/ramp.h"

#include <GL/freeglut.h>

#include <cstdint>

static_assert(leftArrowKey == GLUT_KEY_LEFT && upArrowKey == GLUT_KEY_UP && rightArrowKey == GLUT_KEY_RIGHT
    && downArrowKey == GLUT_KEY_DOWN && fullScreenKey == GLUT_KEY_F11);

namespace {
constexpr std::int32_t distanceStep = 10;
constexpr std::int32_t nearestDistance = 0;
constexpr std::int32_t farthestDistance = 180;
constexpr float heightUpStep = 0.5f;
constexpr float heightDownStep = 1.0f;
// Slightly off the round values, so that 20.0 rises once more and 1.5 falls no further.
constexpr float raiseBelow = 20.01f;
constexpr float lowerAbove = 1.501f;

void toggleRamp()
{
    rampMode = !rampMode;
    if (!rampMode) {
        placeRamp();
        playSound(menuGoSound);
    } else {
        destroyThing(ramp);
    }
}

void aim(int key)
{
    switch (key) {
    case GLUT_KEY_LEFT:
        if (rampDistance > nearestDistance)
            rampDistance -= distanceStep;
        break;
    case GLUT_KEY_RIGHT:
        if (rampDistance < farthestDistance)
            rampDistance += distanceStep;
        break;
    case GLUT_KEY_UP:
        if (rampHeight < raiseBelow)
            rampHeight += heightUpStep;
        break;
    case GLUT_KEY_DOWN:
        if (rampHeight > lowerAbove)
            rampHeight -= heightDownStep;
        break;
    }
}
}

void handleKey(unsigned char key, int x, int y)
{
    // Any key may change what a still picture shows (t does, in a paused run).
    pictureChanged();
    if (key == escapeKey)
        quitGame();
    if (key == detailKey)
        detailMode = !detailMode;
    // Like t, these work in every mode, a paused run too, and go no further.
    if (key == musicKey) {
        toggleMusic();
        return;
    }
    if (key == effectsKey) {
        toggleEffects();
        return;
    }
    if (handleMenuKey(key, x, y))
        return;
    if (key == pauseKey) {
        togglePause();
        return;
    }
    // A paused run takes no in-game key.
    if (isPaused())
        return;
    if (key == enterKey || key == lineFeedKey)
        chaseCamera = !chaseCamera;
    else if (key == spaceKey)
        toggleRamp();
}

void handleSpecialKey(int key, int x, int y)
{
    pictureChanged();
    if (key == fullScreenKey) {
        toggleFullScreen();
        return;
    }
    if (handleMenuSpecialKey(key, x, y))
        return;
    if (isPaused())
        return;
    // The arrows aim only while no ramp is placed.
    if (rampMode)
        aim(key);
}
