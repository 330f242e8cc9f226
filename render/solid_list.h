#pragma once

// A solid of fixed shape, recorded once into a display list of the current window and
// replayed from then on: the same vertices, normals and order, without freeglut building
// its arrays again on every call.
class SolidList {
public:
    enum class Faces {
        Both,
        // A closed solid the camera only ever sees from outside: every back face lies behind
        // a front face of the same solid, so culling them changes no pixel.
        FrontOnly,
    };

    explicit SolidList(void (*drawSolid)(), Faces faces = Faces::Both);
    void draw();

private:
    void replay();

    void (*drawSolid)();
    Faces faces;
    int window;
    unsigned int list;
};
