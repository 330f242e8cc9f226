#include "app/window_mode.h"

#include "render/frame.h"

#include <GL/freeglut.h>

namespace {
// The player's choice: every F11 turns it, at once. The window follows it on the ticks, one
// change at a time, each begun only once freeglut has carried out the one before, so that
// however fast the presses come the window ends where the last one put it.
bool fullScreen = true;

// Out of full screen: two thirds of the screen each way, centred.
constexpr int windowShareNumerator = 2;
constexpr int windowShareDenominator = 3;

enum class Change {
    none,
    // Without a window manager freeglut fills the screen by moving the window back by its
    // own place, which only works from the top left corner: it goes there a tick before.
    entering,
    // Leaving full screen puts back the size the window had before it (freeglut's own or the
    // window manager's), and the window manager may take its time: the window is given its
    // own size once it has left, or after leavePatienceTicks whatever happened.
    leaving,
};
Change change = Change::none;
constexpr int leavePatienceTicks = 30;
int ticksLeaving = 0;

int share(int whole)
{
    return whole * windowShareNumerator / windowShareDenominator;
}

void giveWindowItsSize()
{
    const int screenWidth = glutGet(GLUT_SCREEN_WIDTH);
    const int screenHeight = glutGet(GLUT_SCREEN_HEIGHT);
    // The window manager frames it again; the picture follows the size through reshape.
    const int width = share(screenWidth);
    const int height = share(screenHeight);
    glutReshapeWindow(width, height);
    glutPositionWindow((screenWidth - width) / 2, (screenHeight - height) / 2);
}

bool stillFull()
{
    return windowWidth >= glutGet(GLUT_SCREEN_WIDTH) && windowHeight >= glutGet(GLUT_SCREEN_HEIGHT);
}
}

bool isFullScreen()
{
    return fullScreen;
}

void toggleFullScreen()
{
    fullScreen = !fullScreen;
}

void settleWindow()
{
    switch (change) {
    case Change::entering:
        change = Change::none;
        glutFullScreen();
        return;
    case Change::leaving:
        // Turned back meanwhile: the window goes full screen again from where it stands.
        if (fullScreen) {
            change = Change::none;
            break;
        }
        if (stillFull() && ++ticksLeaving < leavePatienceTicks)
            return;
        change = Change::none;
        giveWindowItsSize();
        return;
    case Change::none:
        break;
    }
    // freeglut's own flag turns when it carries a change out, at the end of its pass.
    const bool shownFull = glutGet(GLUT_FULL_SCREEN) != 0;
    if (shownFull == fullScreen)
        return;
    if (fullScreen) {
        glutPositionWindow(0, 0);
        change = Change::entering;
    } else {
        glutLeaveFullScreen();
        ticksLeaving = 0;
        change = Change::leaving;
    }
}
