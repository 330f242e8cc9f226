#include "other_window.h"

#include <chrono>
#include <thread>

#include <X11/Xlib.h>

namespace {
Display* xDisplay(void* display)
{
    return static_cast<Display*>(display);
}
}

OtherWindow::OtherWindow(int x, int y, int width, int height, bool overrideRedirect)
    : display(XOpenDisplay(nullptr))
{
    Display* d = xDisplay(display);
    if (!d)
        return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = overrideRedirect;
    attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
    window = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel, &attributes);
    // Selected before mapping: without it no MapNotify would come and the wait below would never
    // end.
    XSelectInput(d, window, StructureNotifyMask);
    XMapRaised(d, window);
    // Mapped for good before anyone focuses it or looks behind it.
    for (XEvent event; XWindowEvent(d, window, StructureNotifyMask, &event), event.type != MapNotify;) {
    }
}

OtherWindow::~OtherWindow()
{
    // Null when no server could be reached; otherwise closing the connection destroys the window
    // too.
    if (display)
        XCloseDisplay(xDisplay(display));
}

void OtherWindow::unmap()
{
    XUnmapWindow(xDisplay(display), window);
    XSync(xDisplay(display), False);
}

bool OtherWindow::grabKeyboardBriefly()
{
    Display* d = xDisplay(display);
    const bool grabbed = XGrabKeyboard(d, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XUngrabKeyboard(d, CurrentTime);
    // Xlib may only have queued the ungrab; this makes the server handle it before the return.
    XSync(d, False);
    return grabbed;
}

bool askToClose(const std::string& windowId)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Window window = std::stoul(windowId, nullptr, 16);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XCloseDisplay(display);
    return true;
}
