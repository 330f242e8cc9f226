#include "screen_reader.h"

#include <algorithm>
#include <cmath>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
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

// The part of the area that lies on the screen, or nothing: without a window manager the
// window may sit a pixel off it. The caller destroys the image.
XImage* grab(Display* display, const WindowGeometry& window, const WindowArea& area)
{
    if (!display || window.width <= 0 || window.height <= 0)
        return nullptr;
    const int screen = DefaultScreen(display);
    const int left = std::max(window.x + area.x, 0);
    const int top = std::max(window.y + area.y, 0);
    const int right = std::min(window.x + area.x + area.width, DisplayWidth(display, screen));
    const int bottom = std::min(window.y + area.y + area.height, DisplayHeight(display, screen));
    if (right <= left || bottom <= top)
        return nullptr;
    return XGetImage(display, DefaultRootWindow(display), left, top, static_cast<unsigned>(right - left),
        static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
}

// One channel of a pixel, scaled to 0..255 whatever the visual's depth.
std::uint32_t channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const unsigned long most = mask >> shift;
    return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / most);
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
    if (window.width <= 0 || window.height <= 0)
        return 0;
    int left, top, right, bottom;
    toWindow(window, box.x0, box.y1, &left, &top);
    toWindow(window, box.x1, box.y0, &right, &bottom);
    XImage* image = grab(x->display, window, {left, top, right - left + 1, bottom - top + 1});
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

bool ScreenReader::menuShown(const WindowGeometry& window, int selected)
{
    EyeBox marker = playMarker;
    marker.y0 -= 2.0f * static_cast<float>(selected);
    marker.y1 -= 2.0f * static_cast<float>(selected);
    return redIn(window, headlineStart) > 20 && redIn(window, marker) > 10;
}

bool ScreenReader::tableShown(const WindowGeometry& window)
{
    return redIn(window, tableTitle) > 20 && redIn(window, lastRowScore) > 10;
}

bool ScreenReader::pausedShown(const WindowGeometry& window)
{
    // "Paused" is wider than the marker's column: its P stands where the marker would.
    constexpr EyeBox captionEnd{3.0f, 0.1f, 4.5f, 0.9f};
    constexpr EyeBox items{2.1f, -5.9f, 4.0f, -1.1f};
    return redIn(window, headlineStart) > 20 && redIn(window, captionEnd) > 10 && redIn(window, items) == 0;
}

std::vector<std::uint32_t> ScreenReader::colours(const WindowGeometry& window, const WindowArea& area, int step)
{
    std::vector<std::uint32_t> found;
    XImage* image = step > 0 ? grab(x->display, window, area) : nullptr;
    if (!image)
        return found;
    for (int py = 0; py < image->height; py += step)
        for (int px = 0; px < image->width; px += step) {
            unsigned long p = XGetPixel(image, px, py);
            found.push_back(channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8
                | channel(p, image->blue_mask));
        }
    XDestroyImage(image);
    return found;
}
