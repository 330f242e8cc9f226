#include "app/window_mode.h"

#include "render/frame.h"

#include <GL/freeglut.h>

#include <chrono>

namespace {
// The player's choice: every F11 turns it, at once. The window follows it a step a pass, one
// change at a time, each begun only once freeglut has carried out the one before, so that
// however fast the presses come the window ends where the last one put it.
bool fullScreen = true;

// Out of full screen: two thirds of the screen each way, centred.
constexpr int windowShareNumerator = 2;
constexpr int windowShareDenominator = 3;

enum class Change {
    none,
    // Without a window manager freeglut fills the screen by moving the window back by its
    // own place, which only works from the top left corner: it goes there a pass before.
    entering,
    // Leaving full screen puts back the size the window had before it: freeglut's own, a
    // small square in the corner that the pointer may not be over, so that keys went past
    // the window. The window's own size is asked for in the pass freeglut carries the
    // change out, before that square is.
    leaving,
    // A window manager takes the window out of full screen in its own time and may put back
    // the size of its choice: the window's own is asked for again once it has left, or
    // after a while whatever happened.
    sizing,
};
Change change = Change::none;
constexpr std::chrono::milliseconds sizingPatience{500};
std::chrono::steady_clock::time_point sizingSince;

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

bool hasItsSize()
{
    return windowWidth == share(glutGet(GLUT_SCREEN_WIDTH)) && windowHeight == share(glutGet(GLUT_SCREEN_HEIGHT));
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
        // Carried through even when turned back meanwhile, so that the square never shows.
        if (glutGet(GLUT_FULL_SCREEN) != 0)
            return;
        giveWindowItsSize();
        sizingSince = std::chrono::steady_clock::now();
        change = Change::sizing;
        return;
    case Change::sizing:
        // Turned back meanwhile: the window goes full screen again from where it stands.
        if (fullScreen) {
            change = Change::none;
            break;
        }
        if (stillFull() && std::chrono::steady_clock::now() - sizingSince < sizingPatience)
            return;
        change = Change::none;
        if (!hasItsSize())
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
        change = Change::leaving;
    }
}
