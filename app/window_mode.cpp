#include "app/window_mode.h"

#include "app/startup.h"

#include <GL/freeglut.h>

namespace {
bool fullScreen = true;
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
        glutFullScreen();
        return;
    }
    // The window manager puts its frame back; without one the window is just smaller. The
    // picture follows whatever size the window then gets, through reshape.
    glutLeaveFullScreen();
    const int screenWidth = glutGet(GLUT_SCREEN_WIDTH);
    const int screenHeight = glutGet(GLUT_SCREEN_HEIGHT);
    const int width = screenWidth * windowShareNumerator / windowShareDenominator;
    const int height = screenHeight * windowShareNumerator / windowShareDenominator;
    glutReshapeWindow(width, height);
    glutPositionWindow((screenWidth - width) / 2, (screenHeight - height) / 2);
}
