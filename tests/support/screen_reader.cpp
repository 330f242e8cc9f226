#include "screen_reader.h"

#include <algorithm>
#include <cmath>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct ScreenReader::Connection {
    Display* display;
};

namespace {
// The game's projection: the width-to-height ratio kept within 1.2 to 2.0, a vertical
// field of 90 degrees over that ratio.
void toWindow(const WindowGeometry& window, float x, float y, int* wx, int* wy)
{
    double aspect = std::clamp(double(window.width) / window.height, 1.2, 2.0);
    double f = 1.0 / std::tan(90.0 / aspect / 2.0 * M_PI / 180.0);
    double nx = f / aspect * x / 20.0, ny = f * y / 20.0;
    *wx = static_cast<int>(std::lround((nx + 1.0) / 2.0 * window.width));
    *wy = static_cast<int>(std::lround((1.0 - ny) / 2.0 * window.height));
}
}

ScreenReader::ScreenReader() : x(new Connection{XOpenDisplay(nullptr)}) {}

ScreenReader::~ScreenReader()
{
    if (x->display)
        XCloseDisplay(x->display);
    delete x;
}

int ScreenReader::redIn(const WindowGeometry& window, const EyeBox& box)
{
    if (!x->display || window.width <= 0 || window.height <= 0)
        return 0;
    int left, top, right, bottom;
    toWindow(window, box.x0, box.y1, &left, &top);
    toWindow(window, box.x1, box.y0, &right, &bottom);
    XImage* image = XGetImage(x->display, DefaultRootWindow(x->display), window.x + left, window.y + top,
        static_cast<unsigned>(right - left + 1), static_cast<unsigned>(bottom - top + 1), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    int reds = 0;
    for (int py = 0; py < image->height; ++py)
        for (int px = 0; px < image->width; ++px) {
            unsigned long p = XGetPixel(image, px, py);
            reds += (p & image->red_mask) == image->red_mask && (p & image->green_mask) == 0
                && (p & image->blue_mask) == 0;
        }
    XDestroyImage(image);
    return reds;
}

bool ScreenReader::menuShown(const WindowGeometry& window)
{
    return redIn(window, headlineStart) > 20 && redIn(window, playMarker) > 10;
}

bool ScreenReader::tableShown(const WindowGeometry& window)
{
    return redIn(window, tableTitle) > 20 && redIn(window, lastRowScore) > 10;
}
