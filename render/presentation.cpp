#include "render/presentation.h"

#include <GL/freeglut.h>

#include <cstring>

namespace {
struct Presentation {
    int window = 0;         // the window the rest is about
    bool deferred = false;  // frames wait for the next one to be shown
    bool waiting = false;   // a frame drawn and flushed but not yet swapped
    bool shownOne = false;  // the first frame is shown at once, so start-up loses no tick
};

Presentation presentation;

bool rasterisesInSoftware()
{
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer
        && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe")
            || std::strstr(renderer, "Software Rasterizer"));
}

// Starts over for a window the frames have not been shown in yet.
Presentation& forCurrentWindow()
{
    int window = glutGetWindow();
    if (window != presentation.window) {
        presentation = Presentation{};
        presentation.window = window;
        presentation.deferred = glutGet(GLUT_WINDOW_DOUBLEBUFFER) && rasterisesInSoftware();
    }
    return presentation;
}
}

void showWaitingFrame()
{
    Presentation& p = forCurrentWindow();
    if (p.waiting) {
        glutSwapBuffers();
        p.waiting = false;
    }
}

void finishFrame()
{
    Presentation& p = forCurrentWindow();
    if (p.deferred && p.shownOne) {
        glFlush();
        p.waiting = true;
        return;
    }
    glutSwapBuffers();
    p.shownOne = true;
}

void finishLastFrame()
{
    Presentation& p = forCurrentWindow();
    glutSwapBuffers();
    p.waiting = false;
    p.shownOne = true;
}
