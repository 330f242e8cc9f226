#include "render/solid_list.h"

#include <GL/freeglut.h>

SolidList::SolidList(void (*drawSolid)(), Faces faces)
    : drawSolid(drawSolid), faces(faces), window(0), list(0)
{
}

void SolidList::draw()
{
    // Culling stays outside the list, so that it is undone whichever way the solid is sent.
    if (faces == Faces::FrontOnly)
        glEnable(GL_CULL_FACE);
    replay();
    if (faces == Faces::FrontOnly)
        glDisable(GL_CULL_FACE);
}

void SolidList::replay()
{
    // Each window has a context of its own, and display lists live in one context.
    int current = glutGetWindow();
    if (list != 0 && window == current) {
        glCallList(list);
        return;
    }
    GLint recording = 0;
    glGetIntegerv(GL_LIST_INDEX, &recording);
    if (recording != 0) {
        // Lists cannot be compiled inside another; the solid goes into that one instead.
        drawSolid();
        return;
    }
    list = glGenLists(1);
    window = current;
    if (list == 0) {
        drawSolid();
        return;
    }
    glNewList(list, GL_COMPILE);
    drawSolid();
    glEndList();
    glCallList(list);
}
