#include "platform/glui.h"

#include <GL/freeglut.h>

#include <map>
#include <utility>

GLUI_Master_Object GLUI_Master;

namespace {
void (*reshapeCallback)(int, int) = nullptr;
void (*keyboardCallback)(unsigned char, int, int) = nullptr;
void (*specialCallback)(int, int, int) = nullptr;

// The size freeglut last gave each window: the area to draw in, with no panels in it. Asking
// the X server for it instead would be two round trips a frame, each waiting for the answer.
std::map<int, std::pair<int, int>> givenSizes;

void dispatchReshape(int width, int height)
{
    givenSizes[glutGetWindow()] = {width, height};
    if (reshapeCallback)
        reshapeCallback(width, height);
}

void dispatchKeyboard(unsigned char key, int x, int y)
{
    if (keyboardCallback)
        keyboardCallback(key, x, y);
}

void dispatchSpecial(int key, int x, int y)
{
    if (specialCallback)
        specialCallback(key, x, y);
}
}

void GLUI_Master_Object::set_glutReshapeFunc(void (*callback)(int, int))
{
    reshapeCallback = callback;
    glutReshapeFunc(dispatchReshape);
}

void GLUI_Master_Object::set_glutKeyboardFunc(void (*callback)(unsigned char, int, int))
{
    keyboardCallback = callback;
    glutKeyboardFunc(dispatchKeyboard);
}

void GLUI_Master_Object::set_glutSpecialFunc(void (*callback)(int, int, int))
{
    specialCallback = callback;
    glutSpecialFunc(dispatchSpecial);
}

void GLUI_Master_Object::get_viewport_area(int* x, int* y, int* w, int* h)
{
    *x = 0;
    *y = 0;
    const auto given = givenSizes.find(glutGetWindow());
    if (given != givenSizes.end()) {
        *w = given->second.first;
        *h = given->second.second;
        return;
    }
    // A window that has not been through reshape yet.
    *w = glutGet(GLUT_WINDOW_WIDTH);
    *h = glutGet(GLUT_WINDOW_HEIGHT);
}
