#pragma once

// What the camera sees: six planes facing inwards. Anything wholly outside one of them is
// clipped away before it makes a single fragment, so leaving it out changes no pixel.
struct ViewVolume {
    struct Plane {
        double a, b, c, d;  // a x + b y + c z + d: the distance inside, (a, b, c) of unit length
    };

    Plane planes[6];
    int planeCount;

    // No planes: nothing is left out.
    static ViewVolume everything();
    // The volume of gluPerspective(fieldOfView, aspect, near, far) after
    // gluLookAt(eye, centre, up); the angle in degrees.
    static ViewVolume perspective(double fieldOfView, double aspect, double near, double far,
        const double eye[3], const double centre[3], const double up[3]);

    // Whether the axis-aligned box from lo to hi lies wholly outside, by more than float
    // rounding could ever move a vertex.
    bool excludes(const float lo[3], const float hi[3]) const;
};

// The view of the frame being drawn, for the things that leave out what it cannot see;
// everything while no frame is being drawn.
const ViewVolume& sceneView();
void setSceneView(const ViewVolume& view);
