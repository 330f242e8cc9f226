#pragma once

// A solid of fixed shape, recorded once into a display list of the current window and
// replayed from then on: the same vertices, normals and order, without freeglut building
// its arrays again on every call.
class SolidList {
public:
    explicit SolidList(void (*drawSolid)());
    void draw();

private:
    void (*drawSolid)();
    int window;
    unsigned int list;
};
