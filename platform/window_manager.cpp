#include "platform/window_manager.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace {
// The values of a window's property of 32-bit items (atoms, windows, cardinals), which Xlib
// hands over as longs; empty if the window has none of that type.
std::vector<long> property(Display* display, Window window, const char* name, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actualType,
            &format, &count, &after, &data)
            == Success
        && actualType == type && format == 32 && data) {
        const long* items = reinterpret_cast<const long*>(data);
        values.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

bool holds(const std::vector<long>& values, Atom atom)
{
    for (long value : values)
        if (static_cast<Atom>(value) == atom)
            return true;
    return false;
}

// A running manager names a window of its own on the root, which names itself back;
// one left behind by a manager that went does not.
bool managerRuns(Display* display, Window root)
{
    const std::vector<long> check = property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.size() != 1 || check[0] == 0)
        return false;
    const Window own = static_cast<Window>(check[0]);
    // The window may be gone, leaving only its name on the root: then there is no manager,
    // and the error that asking about it brings must not end the game.
    XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSync(display, False);
    const std::vector<long> back = property(display, own, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    XSync(display, False);
    XSetErrorHandler(before);
    return back.size() == 1 && static_cast<Window>(back[0]) == own;
}

constexpr long stateRemove = 0;  // _NET_WM_STATE_REMOVE
constexpr long stateAdd = 1;     // _NET_WM_STATE_ADD
constexpr long sourceApplication = 1;
}

bool managerKeepsFullScreen()
{
    static const bool keeps = [] {
        Display* display = glXGetCurrentDisplay();
        if (!display)
            return false;
        const Window root = DefaultRootWindow(display);
        return managerRuns(display, root)
            && holds(property(display, root, "_NET_SUPPORTED", XA_ATOM),
                XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    }();
    return keeps;
}

void askManagerForFullScreen(bool full)
{
    Display* display = glXGetCurrentDisplay();
    const Window window = glXGetCurrentDrawable();
    if (!display || !window)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = full ? stateAdd : stateRemove;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = sourceApplication;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

bool managerShowsFullScreen()
{
    Display* display = glXGetCurrentDisplay();
    const Window window = glXGetCurrentDrawable();
    if (!display || !window)
        return false;
    return holds(property(display, window, "_NET_WM_STATE", XA_ATOM),
        XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
}

std::optional<FrameExtents> frameExtents()
{
    Display* display = glXGetCurrentDisplay();
    const Window window = glXGetCurrentDrawable();
    if (!display || !window)
        return std::nullopt;
    const std::vector<long> sides = property(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (sides.size() != 4)
        return std::nullopt;
    return FrameExtents{static_cast<int>(sides[0]), static_cast<int>(sides[1]), static_cast<int>(sides[2]),
        static_cast<int>(sides[3])};
}
