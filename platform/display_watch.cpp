#include "platform/display_watch.h"

#include <GL/glx.h>
#include <X11/Xmd.h>
#include <GL/glxproto.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <unistd.h>

namespace {
// freeglut reads every event of its own connection and drops DestroyNotify, so the window
// is watched from a second one that only ever hears of that window's structure, its focus
// and its visibility.
Display* watcher = nullptr;
Window watched = 0;
bool windowGone = false;
XErrorHandler toolkitErrors = nullptr;
// GLX's request and first error code on the toolkit's connection; 0 when it has none.
int glxRequest = 0;
int glxFirstError = 0;

constexpr long watchedEvents = StructureNotifyMask | FocusChangeMask | VisibilityChangeMask;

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

// GLX reports a window it cannot draw to with an error code of its own.
bool glxBadDrawable(const XErrorEvent* error)
{
    return glxRequest != 0 && error->request_code == glxRequest
        && error->error_code == glxFirstError + GLXBadDrawable;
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
        && (error->error_code == BadWindow || error->error_code == BadDrawable || glxBadDrawable(error));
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
    int glxEvent = 0;
    if (!XQueryExtension(toolkit, GLX_EXTENSION_NAME, &glxRequest, &glxEvent, &glxFirstError))
        glxRequest = 0;
    toolkitErrors = XSetErrorHandler(onError);
    XSelectInput(watcher, watched, watchedEvents);
    // A window destroyed before this shows up as an error of the request.
    XSync(watcher, False);
}

namespace {
// Focus moving inside the window leaves the player where they were, and so does a keyboard
// grab: the desktop takes one for every shortcut and volume key, and gives it back at once.
// Switching windows (Alt+Tab) moves the focus itself, while grabbed or after.
bool focusLost(const XFocusChangeEvent& focus)
{
    return focus.detail != NotifyInferior && focus.mode != NotifyGrab && focus.mode != NotifyUngrab;
}

// The player turned away: the keyboard went elsewhere, or the window out of sight.
bool turnedAway(const XEvent& event)
{
    switch (event.type) {
    case FocusOut:
        return event.xfocus.window == watched && focusLost(event.xfocus);
    case UnmapNotify:
        return event.xunmap.window == watched;
    case VisibilityNotify:
        return event.xvisibility.window == watched && event.xvisibility.state == VisibilityFullyObscured;
    }
    return false;
}
}

bool checkWindow()
{
    if (!watcher)
        return false;
    bool away = false;
    // XPending reads what has come in without waiting; a dead server ends the game in it.
    while (!windowGone && XPending(watcher) > 0) {
        XEvent event;
        XNextEvent(watcher, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == watched)
            windowGone = true;
        away = away || turnedAway(event);
    }
    if (windowGone)
        endGame();
    return away;
}
