#include "app/window_mode.h"

#include "app/startup.h"
#include "render/frame.h"

#include <GL/freeglut.h>

namespace {
bool fullScreen = true;

// Out of full screen: two thirds of the screen each way, centred.
constexpr int windowShareNumerator = 2;
constexpr int windowShareDenominator = 3;

// Leaving full screen puts back the size the window had before it (freeglut's own or the
// window manager's), and the window manager may take its time: the window is given its
// own size once it has left, or after this many ticks whatever happened.
constexpr int leavePatienceTicks = 30;
int ticksLeaving = -1;  // -1: not waiting
// Without a window manager freeglut fills the screen by moving the window back by its own
// place, which only works from the top left corner: it goes there a tick before.
bool entering = false;

int share(int whole)
{
    return whole * windowShareNumerator / windowShareDenominator;
}
}

bool isFullScreen()
{
    return fullScreen;
}

void toggleFullScreen()
{
    fullScreen = !fullScreen;
    // Without a window (the rules' tests) only the choice is kept.
    if (windowId == 0)
        return;
    // The key may come from outside a callback of the window (a pad read on the tick).
    glutSetWindow(windowId);
    if (fullScreen) {
        ticksLeaving = -1;
        glutPositionWindow(0, 0);
        entering = true;
        return;
    }
    entering = false;
    glutLeaveFullScreen();
    ticksLeaving = 0;
}

void settleWindow()
{
    if (entering) {
        entering = false;
        glutFullScreen();
        return;
    }
    if (ticksLeaving < 0)
        return;
    const int screenWidth = glutGet(GLUT_SCREEN_WIDTH);
    const int screenHeight = glutGet(GLUT_SCREEN_HEIGHT);
    const bool stillFull = windowWidth >= screenWidth && windowHeight >= screenHeight;
    if (stillFull && ++ticksLeaving < leavePatienceTicks)
        return;
    ticksLeaving = -1;
    // The window manager frames it again; the picture follows the size through reshape.
    const int width = share(screenWidth);
    const int height = share(screenHeight);
    glutReshapeWindow(width, height);
    glutPositionWindow((screenWidth - width) / 2, (screenHeight - height) / 2);
}
