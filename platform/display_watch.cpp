#include "platform/display_watch.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <unistd.h>

namespace {
// freeglut reads every event of its own connection and drops DestroyNotify, so the window
// is watched from a second one that only ever hears of that window's structure.
Display* watcher = nullptr;
Window watched = 0;
bool windowGone = false;
XErrorHandler toolkitErrors = nullptr;

bool ending = false;

// As Escape ends the game: status 0, nothing saved. X errors from here on are the
// clean-up meeting what is already gone.
[[noreturn]] void endGame()
{
    ending = true;
    std::exit(0);
}

// Xlib's handler for a broken connection must not return (Xlib exits with 1 if it does).
// With the server gone there is nothing left to tidy, and the clean-up of freeglut and
// Mesa would only complain about the dead connection on stderr.
int onConnectionLost(Display*)
{
    _exit(0);
}

// Errors are reported per process, not per connection. Those of the watcher mean its
// window is no longer there. The toolkit's own requests may meet the destroyed window
// before the watcher hears of it (a frame being shown as it went): that error comes in the
// middle of freeglut's or Mesa's work, where their clean-up cannot run, so the game leaves
// at once; under load those frames take long, and would hold the way out up. Any other
// error goes to whoever handled errors before.
int onError(Display* display, XErrorEvent* error)
{
    const bool aboutWindow = error->resourceid == watched
        && (error->error_code == BadWindow || error->error_code == BadDrawable);
    if (ending)
        return 0;  // freeglut's clean-up destroying the window again
    if (aboutWindow)
        _exit(0);
    if (display == watcher) {
        windowGone = true;
        return 0;
    }
    return toolkitErrors ? toolkitErrors(display, error) : 0;
}
}

void watchWindow()
{
    Display* toolkit = glXGetCurrentDisplay();
    const Window window = glXGetCurrentDrawable();
    if (!toolkit || !window || watcher)
        return;
    XSetIOErrorHandler(onConnectionLost);
    watcher = XOpenDisplay(DisplayString(toolkit));
    if (!watcher)
        return;
    watched = window;
    toolkitErrors = XSetErrorHandler(onError);
    XSelectInput(watcher, watched, StructureNotifyMask);
    // A window destroyed before this shows up as an error of the request.
    XSync(watcher, False);
}

void checkWindow()
{
    if (!watcher)
        return;
    // XPending reads what has come in without waiting; a dead server ends the game in it.
    while (!windowGone && XPending(watcher) > 0) {
        XEvent event;
        XNextEvent(watcher, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == watched)
            windowGone = true;
    }
    if (windowGone)
        endGame();
}
