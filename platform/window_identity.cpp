#include "platform/window_identity.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

namespace {
char className[] = "Loftline";
char instanceName[] = "loftline";
constexpr char title[] = "Loftline";

// Xlib takes 32-bit properties as longs, whatever the size of a long.
const unsigned long iconPixels[] = {
#include "platform/window_icon.inc"
};
}

void identifyWindow()
{
    Display* display = glXGetCurrentDisplay();
    Window window = glXGetCurrentDrawable();
    if (!display || !window)
        return;

    XClassHint hint;
    hint.res_name = instanceName;
    hint.res_class = className;
    XSetClassHint(display, window, &hint);

    // A pid means something only with the machine it runs on (freeglut sets WM_CLIENT_MACHINE).
    long pid = static_cast<long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
        PropModeReplace, reinterpret_cast<const unsigned char*>(iconPixels),
        static_cast<int>(sizeof iconPixels / sizeof iconPixels[0]));
    XFlush(display);
}

void nameWindow(bool named)
{
    Display* display = glXGetCurrentDisplay();
    Window window = glXGetCurrentDrawable();
    if (!display || !window)
        return;
    const char* name = named ? title : "";
    const int length = named ? static_cast<int>(sizeof title - 1) : 0;
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(name), length);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace, reinterpret_cast<const unsigned char*>(name),
        length);
    XFlush(display);
}
