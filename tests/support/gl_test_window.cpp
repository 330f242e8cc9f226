#include "gl_test_window.h"

#include "app/startup.h"
#include "platform/system.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
bool initialised = false;
bool exposed = false;

void ignoreReshape(int, int) {}
// Called once the window is mapped and exposed: only then does it own its pixels.
void noteExposed()
{
    exposed = true;
}
}

void pumpEvents()
{
    for (int i = 0; i < 5; ++i)
        glutMainLoopEvent();
}

void useTestWindow(int width, int height)
{
    if (!initialised) {
        int argc = 1;
        char name[] = "loftline-test";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
        initialised = true;
    }
    if (windowId && glutGet(GLUT_WINDOW_WIDTH) == width && glutGet(GLUT_WINDOW_HEIGHT) == height)
        return;
    // A new window for a new size: a resized one keeps its old buffers for a while.
    if (windowId)
        glutDestroyWindow(windowId);
    exposed = false;
    // Single-buffered, so what display() drew can be read back after its swap (a flush).
    glutInitDisplayMode(GLUT_SINGLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(width, height);
    windowId = glutCreateWindow("");
    glutDisplayFunc(noteExposed);
    glutReshapeFunc(ignoreReshape);
    setUpGlState();
    // A busy machine may take seconds to map it; reading back before that reads nothing.
    for (int waited = 0; waited < 20000 && !exposed; waited += 5) {
        pumpEvents();
        sleepMillis(5);
    }
    if (!exposed)
        ADD_FAILURE() << "the " << width << " x " << height << " test window was not shown within 20 s";
}

Pixel readPixel(int x, int y)
{
    unsigned char rgb[3] = {0, 0, 0};
    glFinish();
    glReadBuffer(GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

bool near(const Pixel& a, const Pixel& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance
        && std::abs(a.b - b.b) <= tolerance;
}

WindowPicture grabWindow(int width, int height)
{
    WindowPicture p;
    p.rgb.resize(static_cast<size_t>(width) * height * 3);
    p.depth.resize(static_cast<size_t>(width) * height);
    glFinish();
    glReadBuffer(GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, p.rgb.data());
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, p.depth.data());
    return p;
}

void saveFrame(const std::string& path)
{
    int w = glutGet(GLUT_WINDOW_WIDTH), h = glutGet(GLUT_WINDOW_HEIGHT);
    std::vector<unsigned char> rgb = grabWindow(w, h).rgb;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", w, h);
        for (int row = h - 1; row >= 0; --row)
            std::fwrite(&rgb[static_cast<size_t>(row) * w * 3], 1, static_cast<size_t>(w) * 3, f);
        std::fclose(f);
    }
}

std::string describe(const Pixel& p)
{
    char text[48];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", p.r, p.g, p.b);
    return text;
}
