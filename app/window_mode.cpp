#include "app/window_mode.h"

#include "platform/display_watch.h"
#include "platform/window_identity.h"
#include "platform/window_manager.h"
#include "render/frame.h"

#include <GL/freeglut.h>

#include <chrono>
#include <optional>

namespace {
using Clock = std::chrono::steady_clock;

// The player's choice: every F11 turns it, at once. The window follows it a step a pass, one
// change at a time, each begun only once the one before is carried out, so that however fast
// the presses come the window ends where the last one put it.
bool fullScreen = true;

// Out of full screen: two thirds of the screen each way, centred.
constexpr int windowShareNumerator = 2;
constexpr int windowShareDenominator = 3;

int share(int whole)
{
    return whole * windowShareNumerator / windowShareDenominator;
}

// The window's title, named in a window and empty in full screen.
bool named = false;

void nameFor(bool shownFull)
{
    if (named == !shownFull)
        return;
    named = !shownFull;
    nameWindow(named);
}

// Where the window goes out of full screen: its own size, and its frame (the window
// manager's, if any) in the middle of the screen.
struct Place {
    int x, y, width, height;
};

Place ownPlace(const FrameExtents& frame)
{
    const int screenWidth = glutGet(GLUT_SCREEN_WIDTH);
    const int screenHeight = glutGet(GLUT_SCREEN_HEIGHT);
    const int width = share(screenWidth);
    const int height = share(screenHeight);
    // The position given is that of the frame's corner; the window lies inside it.
    return {(screenWidth - width - frame.left - frame.right) / 2, (screenHeight - height - frame.top - frame.bottom) / 2,
        width, height};
}

void giveWindowItsSize(const FrameExtents& frame = {})
{
    // The window manager frames it again; the picture follows the size through reshape.
    const Place place = ownPlace(frame);
    glutReshapeWindow(place.width, place.height);
    glutPositionWindow(place.x, place.y);
}

bool stillFull()
{
    return windowWidth >= glutGet(GLUT_SCREEN_WIDTH) && windowHeight >= glutGet(GLUT_SCREEN_HEIGHT);
}

bool hasItsSize()
{
    return windowWidth == share(glutGet(GLUT_SCREEN_WIDTH)) && windowHeight == share(glutGet(GLUT_SCREEN_HEIGHT));
}

// A window manager takes the window out of full screen in its own time and may put back
// the size of its choice: the window's own is asked for again once it has left, or after a
// while whatever happened.
constexpr std::chrono::milliseconds sizingPatience{500};

// --- Without a window manager, freeglut moves and sizes the window itself.
enum class Change {
    none,
    // freeglut fills the screen by moving the window back by its own place, which only
    // works from the top left corner: it goes there a pass before.
    entering,
    // Leaving full screen puts back the size the window had before it, and the window's
    // own place is asked for in the pass freeglut carries the change out.
    leaving,
    sizing,
};
Change change = Change::none;
Clock::time_point sizingSince;

void settleAlone()
{
    switch (change) {
    case Change::entering:
        change = Change::none;
        glutFullScreen();
        return;
    case Change::leaving:
        // Carried through even when turned back meanwhile, so that the window always ends
        // in a place of its own.
        if (glutGet(GLUT_FULL_SCREEN) != 0)
            return;
        giveWindowItsSize();
        sizingSince = Clock::now();
        change = Change::sizing;
        return;
    case Change::sizing:
        // Turned back meanwhile: the window goes full screen again from where it stands.
        if (fullScreen) {
            change = Change::none;
            break;
        }
        if (stillFull() && Clock::now() - sizingSince < sizingPatience)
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
    nameFor(shownFull);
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

// --- Under a window manager, the window is full screen when the manager says so, and the
// manager may change that itself: its own key or menu, or another program asking it. What it
// did is the player's choice from then on, so the next F11 turns the window the other way.
struct Managed {
    bool shown = false;  // full screen, as the manager said last
    bool seen = false;   // ... as the window was last dealt with
    // A request the manager has not carried out yet. It may never: a manager that ignores
    // one is asked again after a while, which does no harm, as requests say what they want.
    std::optional<bool> asked;
    Clock::time_point askedAt;
    // Out of full screen, the window's own size and place still to be seen to.
    bool placing = false;
    Clock::time_point placingSince;
    // The window starts in its own place, so that a manager leaving full screen puts it
    // back there: given a pass before the first request, so that freeglut has carried it
    // out before the request follows on the same connection.
    bool placedAtStart = false;
};
Managed managed;
constexpr std::chrono::milliseconds askPatience{2000};

bool inItsPlace(const FrameExtents& frame)
{
    const Place place = ownPlace(frame);
    const auto near = [](int a, int b) { return a - b <= 1 && b - a <= 1; };
    return hasItsSize() && near(glutGet(GLUT_WINDOW_X), place.x + frame.left)
        && near(glutGet(GLUT_WINDOW_Y), place.y + frame.top);
}

void settleManaged()
{
    const Clock::time_point now = Clock::now();
    if (!managed.placedAtStart) {
        managed.placedAtStart = true;
        managed.shown = managed.seen = managerShowsFullScreen();
        giveWindowItsSize(frameExtents().value_or(FrameExtents{}));
        return;
    }
    if (windowStateChanged())
        managed.shown = managerShowsFullScreen();
    if (managed.asked) {
        if (managed.shown != *managed.asked && now - managed.askedAt < askPatience)
            return;
        managed.asked.reset();
    } else if (managed.shown != managed.seen) {
        fullScreen = managed.shown;
    }
    if (managed.shown != managed.seen) {
        managed.seen = managed.shown;
        nameFor(managed.shown);
        managed.placing = !managed.shown;
        managed.placingSince = now;
    }
    if (fullScreen != managed.shown) {
        askManagerForFullScreen(fullScreen);
        managed.asked = fullScreen;
        managed.askedAt = now;
        return;
    }
    if (!managed.placing || (stillFull() && now - managed.placingSince < sizingPatience))
        return;
    managed.placing = false;
    const FrameExtents frame = frameExtents().value_or(FrameExtents{});
    if (!inItsPlace(frame))
        giveWindowItsSize(frame);
}
}

void sizeWindowToOpen()
{
    // Made at its own size rather than freeglut's small square, which a window manager would
    // put back when it takes the window out of full screen.
    glutInitWindowSize(share(glutGet(GLUT_SCREEN_WIDTH)), share(glutGet(GLUT_SCREEN_HEIGHT)));
}

void startFullScreen()
{
    // Under a window manager the first pass asks it.
    if (!managerKeepsFullScreen())
        glutFullScreen();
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
    if (managerKeepsFullScreen())
        settleManaged();
    else
        settleAlone();
}
