#include "platform/display_watch.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xmd.h>
#include <GL/glxproto.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <unistd.h>

namespace {
// freeglut reads every event of its own connection and drops DestroyNotify, so the window
// is watched from a second one that only ever hears of that window's structure, its focus,
// its visibility and its properties (the window manager's state among them).
Display* watcher = nullptr;
Window watched = 0;
bool windowGone = false;
XErrorHandler toolkitErrors = nullptr;
// GLX's request and first error code on the toolkit's connection; 0 when it has none.
int glxRequest = 0;
int glxFirstError = 0;

constexpr long watchedEvents = StructureNotifyMask | FocusChangeMask | VisibilityChangeMask | PropertyChangeMask;
Atom managerState = None;  // _NET_WM_STATE
bool stateChanged = false;

bool ending = false;
// While the watcher asks the server about windows that are not the game's, an error means
// only that one of them went meanwhile.
bool asking = false;
bool askFailed = false;

// As Escape ends the game: status 0, nothing saved. X errors from here on are the
// clean-up meeting what is already gone.
[[noreturn]] void endGame()
{
    ending = true;
    std::exit(0);
}

// freeglut closing the window itself, at the window manager's close: its clean-up meets the
// window it is destroying (a frame still on its way to it), and those errors must not end
// the game early through _exit, which would skip the wait for a confirmed save. The game
// leaves through exit, as at Escape.
void onToolkitClosing()
{
    ending = true;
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
    if (display == watcher && asking) {
        askFailed = true;
        return 0;
    }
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
    glutCloseFunc(onToolkitClosing);
    managerState = XInternAtom(watcher, "_NET_WM_STATE", False);
    XSelectInput(watcher, watched, watchedEvents);
    // A window destroyed before this shows up as an error of the request.
    XSync(watcher, False);
}

namespace {
using Clock = std::chrono::steady_clock;

// A FocusOut says only that the focus moved: given to the window itself while the pointer is
// over it (no window manager, or focus-follows-mouse), it goes out and comes straight back. It
// is weighed once the focus has settled, by where the server says the keyboard goes then.
constexpr std::chrono::milliseconds focusSettle{50};
bool focusInDoubt = false;
Clock::time_point focusWeighedAt;

// Focus moving inside the window leaves the player where they were, and so does a keyboard
// grab: the desktop takes one for every shortcut and volume key, and gives it back at once.
// Switching windows (Alt+Tab) moves the focus itself, while grabbed or after.
bool focusMayHaveLeft(const XFocusChangeEvent& focus)
{
    return focus.detail != NotifyInferior && focus.mode != NotifyGrab && focus.mode != NotifyUngrab;
}

// Whether `inner` is `outer` or lies inside it.
bool within(Window inner, Window outer)
{
    for (Window w = inner; w != 0;) {
        if (w == outer)
            return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(watcher, w, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        w = parent;
    }
    return false;
}

// Whether the deepest window under the pointer is the game's (not one covering it).
bool pointerOverWindow()
{
    Window w = DefaultRootWindow(watcher);
    for (;;) {
        Window root = 0, child = 0;
        int rootX, rootY, x, y;
        unsigned int buttons;
        if (!XQueryPointer(watcher, w, &root, &child, &rootX, &rootY, &x, &y, &buttons) || child == 0)
            return false;
        if (child == watched)
            return true;
        w = child;
    }
}

// Where the keys go now: to the window when it, or a child of it, has the focus, or when the
// focus follows the pointer (PointerRoot, or a window the game's lies in) and the pointer is
// over it.
bool keyboardHere()
{
    asking = true;
    askFailed = false;
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(watcher, &focus, &revertTo);
    bool here = false;
    if (focus != None && focus != PointerRoot)
        here = within(focus, watched);
    if (!here && (focus == PointerRoot || (focus != None && within(watched, focus))))
        here = pointerOverWindow();
    asking = false;
    // A window that went while being asked about has no keyboard of the game's.
    return here && !askFailed;
}

// The player turned away: the window went out of sight. The focus is weighed apart.
bool turnedAway(const XEvent& event)
{
    switch (event.type) {
    case FocusOut:
        if (event.xfocus.window == watched && focusMayHaveLeft(event.xfocus) && !focusInDoubt) {
            focusInDoubt = true;
            focusWeighedAt = Clock::now() + focusSettle;
        }
        return false;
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
        if (event.type == PropertyNotify && event.xproperty.window == watched && event.xproperty.atom == managerState)
            stateChanged = true;
        away = away || turnedAway(event);
    }
    if (windowGone)
        endGame();
    if (focusInDoubt && Clock::now() >= focusWeighedAt) {
        focusInDoubt = false;
        away = away || !keyboardHere();
    }
    return away;
}

bool windowStateChanged()
{
    const bool changed = stateChanged;
    stateChanged = false;
    return changed;
}
