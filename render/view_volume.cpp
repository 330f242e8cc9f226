#include "render/view_volume.h"

#include <cmath>

namespace {
// World units. Vertices are transformed in single precision, which moves them by far less
// than this; a box this close to a plane is drawn and clipped as before.
constexpr double margin = 1.0;
constexpr double degreesToRadians = 3.14159265358979323846 / 180.0;

struct Vec {
    double x, y, z;
};

Vec operator-(const Vec& a, const Vec& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec operator+(const Vec& a, const Vec& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec operator*(double s, const Vec& v)
{
    return {s * v.x, s * v.y, s * v.z};
}

double dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec cross(const Vec& a, const Vec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec normalised(const Vec& v)
{
    double length = std::sqrt(dot(v, v));
    return length > 0.0 ? (1.0 / length) * v : v;
}

// The plane through point p with inward normal n.
ViewVolume::Plane through(const Vec& p, const Vec& n)
{
    Vec u = normalised(n);
    return {u.x, u.y, u.z, -dot(u, p)};
}

ViewVolume current = ViewVolume::everything();
}

ViewVolume ViewVolume::everything()
{
    ViewVolume v{};
    v.planeCount = 0;
    return v;
}

ViewVolume ViewVolume::perspective(double fieldOfView, double aspect, double near, double far,
    const double eye[3], const double centre[3], const double up[3])
{
    // The same frame gluLookAt builds.
    const Vec e{eye[0], eye[1], eye[2]};
    const Vec forward = normalised(Vec{centre[0], centre[1], centre[2]} - e);
    const Vec side = normalised(cross(forward, Vec{up[0], up[1], up[2]}));
    const Vec upward = cross(side, forward);
    const double tanY = std::tan(fieldOfView * degreesToRadians / 2.0);
    const double tanX = tanY * aspect;

    ViewVolume v{};
    v.planeCount = 6;
    v.planes[0] = through(e + near * forward, forward);
    v.planes[1] = through(e + far * forward, -1.0 * forward);
    v.planes[2] = through(e, side + tanX * forward);
    v.planes[3] = through(e, tanX * forward - side);
    v.planes[4] = through(e, upward + tanY * forward);
    v.planes[5] = through(e, tanY * forward - upward);
    return v;
}

bool ViewVolume::excludes(const float lo[3], const float hi[3]) const
{
    for (int i = 0; i < planeCount; ++i) {
        const Plane& p = planes[i];
        // The corner deepest inside this plane.
        double x = p.a >= 0.0 ? hi[0] : lo[0];
        double y = p.b >= 0.0 ? hi[1] : lo[1];
        double z = p.c >= 0.0 ? hi[2] : lo[2];
        // Written so that a NaN anywhere leaves the box in.
        if (p.a * x + p.b * y + p.c * z + p.d < -margin)
            return true;
    }
    return false;
}

const ViewVolume& sceneView()
{
    return current;
}

void setSceneView(const ViewVolume& view)
{
    current = view;
}
