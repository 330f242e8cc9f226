#include "render/tiled_ground.h"

#include "render/fixed_lighting.h"
#include "render/view_volume.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace {
constexpr int tilesPerSide = 100;
constexpr int edgesPerSide = tilesPerSide + 1;
constexpr int cornersPerTile = 4;
constexpr int tileCount = tilesPerSide * tilesPerSide;

// How far a corner's lit colour may lie from the plane a patch of tiles is drawn in, in levels
// of 255. Inside a tile OpenGL blends its corners across two triangles, so where every corner
// lies this near the plane, so does every pixel of the tiles.
constexpr float flatLevels = 1.0f;
constexpr float flatness = flatLevels / 255.0f;
// The most corners a patch's outline can pass: its own and its neighbours'.
constexpr int mostOutlineCorners = 4 * tilesPerSide;

// A rectangle of tiles between corner columns i0..i1 and rows j0..j1.
struct Patch {
    std::uint8_t i0, j0, i1, j1;
};

// What the corners of this frame are lit with; a corner is lit when first asked for.
struct Lit {
    float m[16];
    float normal[3];
    FixedLighting lighting;
    float y;
    const float* xs;
    const float* zs;
};

float vertices[edgesPerSide * edgesPerSide * 3];
float colours[edgesPerSide * edgesPerSide * 3];
FixedLighting::Sides sides[edgesPerSide * edgesPerSide];
bool litCorner[edgesPerSide * edgesPerSide];
// Corners that are some drawn patch's own: where a neighbour's edge must pass through.
bool patchCorner[edgesPerSide * edgesPerSide];

// Every tile may be its own patch.
Patch patches[tileCount];
int patchCount = 0;
std::uint16_t quadIndices[tileCount * cornersPerTile];
std::uint16_t litIndices[tileCount * cornersPerTile];
// Patches take their plane's colours, not their corners': their vertices go in arrays of
// their own. Each corner lies on the outlines of four patches at most, and makes a triangle
// in each.
constexpr int mostPatchVertices = 4 * edgesPerSide * edgesPerSide * 3;
float patchVertices[mostPatchVertices * 3];
float patchColours[mostPatchVertices * 3];

int corner(int column, int row)
{
    return column * edgesPerSide + row;
}

// The normal (0, 1, 0) in eye space: by the inverse transpose of the upper 3x3 of the
// model-view matrix (column-major), the cofactors of its second column over the determinant,
// whose size normalising takes away but whose sign stays.
void eyeNormal(const float m[16], float normal[3])
{
    normal[0] = m[2] * m[9] - m[1] * m[10];
    normal[1] = m[0] * m[10] - m[8] * m[2];
    normal[2] = m[8] * m[1] - m[0] * m[9];
    const float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9])
        + m[8] * (m[1] * m[6] - m[2] * m[5]);
    if (det < 0.0f)
        for (int k = 0; k < 3; ++k)
            normal[k] = -normal[k];
    const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (length > 0.0f)
        for (int k = 0; k < 3; ++k)
            normal[k] /= length;
}

// A corner's colour as the fixed function lights it.
const float* colourAt(const Lit& lit, int i, int j)
{
    const int c = corner(i, j);
    if (!litCorner[c]) {
        const float* m = lit.m;
        const float x = lit.xs[i], y = lit.y, z = lit.zs[j];
        const float eye[3] = {m[0] * x + m[4] * y + m[8] * z + m[12],
            m[1] * x + m[5] * y + m[9] * z + m[13], m[2] * x + m[6] * y + m[10] * z + m[14]};
        lit.lighting.colour(eye, lit.normal, &colours[c * 3], &sides[c]);
        litCorner[c] = true;
    }
    return &colours[c * 3];
}

// The plane through a patch's corners that parts from each of them by the same amount (a
// quarter of their twist): colour = base + di * (i - i0) / width + dj * (j - j0) / height.
struct Plane {
    float base[3], di[3], dj[3];
};

Plane planeOf(const Lit& lit, const Patch& p)
{
    const float* a = colourAt(lit, p.i0, p.j0);
    const float* b = colourAt(lit, p.i1, p.j0);
    const float* c = colourAt(lit, p.i0, p.j1);
    const float* d = colourAt(lit, p.i1, p.j1);
    Plane plane;
    for (int k = 0; k < 3; ++k) {
        const float twist = a[k] - b[k] - c[k] + d[k];
        plane.base[k] = a[k] + 0.25f * twist;
        plane.di[k] = 0.5f * (b[k] - a[k] + d[k] - c[k]);
        plane.dj[k] = 0.5f * (c[k] - a[k] + d[k] - b[k]);
    }
    return plane;
}

bool nearPlane(const Lit& lit, const Patch& p, const Plane& plane, int i, int j)
{
    const float* c = colourAt(lit, i, j);
    const FixedLighting::Sides& s = sides[corner(i, j)];
    if (s.nearStep || s.mask != sides[corner(p.i0, p.j0)].mask)
        return false;
    const float u = static_cast<float>(i - p.i0) / static_cast<float>(p.i1 - p.i0);
    const float v = static_cast<float>(j - p.j0) / static_cast<float>(p.j1 - p.j0);
    for (int k = 0; k < 3; ++k)
        if (std::fabs(plane.base[k] + plane.di[k] * u + plane.dj[k] * v - c[k]) > flatness)
            return false;
    return true;
}

// Whether every corner of a patch lies within flatness of its plane: no spot's edge or
// light's horizon inside, and a colour that bends by less than that.
bool isFlat(const Lit& lit, const Patch& p)
{
    const Plane plane = planeOf(lit, p);
    // The middle first: a patch that bends mostly shows it there.
    const int mi = (p.i0 + p.i1) / 2, mj = (p.j0 + p.j1) / 2;
    if (!nearPlane(lit, p, plane, mi, mj) || !nearPlane(lit, p, plane, p.i0, p.j0))
        return false;
    for (int i = p.i0; i <= p.i1; ++i)
        for (int j = p.j0; j <= p.j1; ++j)
            if (!nearPlane(lit, p, plane, i, j))
                return false;
    return true;
}

bool outOfView(const Patch& p, const float xs[], const float zs[], float y, const ViewVolume& view)
{
    const float lo[3] = {xs[p.i0], y, zs[p.j0]};
    const float hi[3] = {xs[p.i1], y, zs[p.j1]};
    return view.excludes(lo, hi);
}

float bend(const Lit& lit, int ia, int ja, int im, int jm, int ib, int jb)
{
    const float* a = colourAt(lit, ia, ja);
    const float* m = colourAt(lit, im, jm);
    const float* b = colourAt(lit, ib, jb);
    float most = 0.0f;
    for (int k = 0; k < 3; ++k)
        most = std::max(most, std::fabs(m[k] - 0.5f * (a[k] + b[k])));
    return most;
}

// Whether the colour bends more along the patch's rows than down its columns: then it is cut
// across them. Where neither bends, the longer side on the ground is cut.
bool bendsMoreAcross(const Lit& lit, const Patch& p)
{
    const int mi = (p.i0 + p.i1) / 2, mj = (p.j0 + p.j1) / 2;
    const float along = std::max(bend(lit, p.i0, p.j0, mi, p.j0, p.i1, p.j0), bend(lit, p.i0, p.j1, mi, p.j1, p.i1, p.j1));
    const float down = std::max(bend(lit, p.i0, p.j0, p.i0, mj, p.i0, p.j1), bend(lit, p.i1, p.j0, p.i1, mj, p.i1, p.j1));
    if (along > flatness || down > flatness)
        return along >= down;
    return std::fabs(lit.xs[p.i1] - lit.xs[p.i0]) >= std::fabs(lit.zs[p.j1] - lit.zs[p.j0]);
}

void addPatch(const Patch& p)
{
    patches[patchCount++] = p;
    patchCorner[corner(p.i0, p.j0)] = patchCorner[corner(p.i1, p.j0)] = true;
    patchCorner[corner(p.i0, p.j1)] = patchCorner[corner(p.i1, p.j1)] = true;
}

// Halves a patch in view, across the way its colour bends more, until each part is flat.
void divide(const Lit& lit, const Patch& p, const ViewVolume& view)
{
    if (outOfView(p, lit.xs, lit.zs, lit.y, view))
        return;
    const int columns = p.i1 - p.i0, rows = p.j1 - p.j0;
    if ((columns == 1 && rows == 1) || isFlat(lit, p)) {
        addPatch(p);
        return;
    }
    Patch a = p, b = p;
    if (rows == 1 || (columns > 1 && bendsMoreAcross(lit, p))) {
        a.i1 = b.i0 = static_cast<std::uint8_t>((p.i0 + p.i1) / 2);
    } else {
        a.j1 = b.j0 = static_cast<std::uint8_t>((p.j0 + p.j1) / 2);
    }
    divide(lit, a, view);
    divide(lit, b, view);
}

float planeColour(const Plane& plane, int k, float u, float v)
{
    return plane.base[k] + plane.di[k] * u + plane.dj[k] * v;
}

// A patch's triangles, every vertex in the colour of the patch's plane, so that however it is
// cut the blend inside is the plane's. Without neighbours' corners on its outline that is its
// quad's two triangles; with them, triangles from its middle to each piece of the outline, so
// that neighbours share every edge and no pixel falls between them.
void addPatchTriangles(const Lit& lit, const Patch& p, const int outline[], int outlineCount, int& count)
{
    const Plane plane = planeOf(lit, p);
    auto add = [&](int i2, int j2) {  // in half tiles from the patch's first corner
        const float u = static_cast<float>(i2) / static_cast<float>(2 * (p.i1 - p.i0));
        const float v = static_cast<float>(j2) / static_cast<float>(2 * (p.j1 - p.j0));
        float* vertex = &patchVertices[count * 3];
        float* colour = &patchColours[count * 3];
        if (i2 % 2 == 0 && j2 % 2 == 0) {
            const float* own = &vertices[corner(p.i0 + i2 / 2, p.j0 + j2 / 2) * 3];
            std::copy(own, own + 3, vertex);
        } else {
            vertex[0] = 0.5f * (lit.xs[p.i0] + lit.xs[p.i1]);
            vertex[1] = lit.y;
            vertex[2] = 0.5f * (lit.zs[p.j0] + lit.zs[p.j1]);
        }
        for (int k = 0; k < 3; ++k)
            colour[k] = planeColour(plane, k, u, v);
        ++count;
    };
    const int w = 2 * (p.i1 - p.i0), h = 2 * (p.j1 - p.j0);
    if (outlineCount == cornersPerTile) {
        const int square[6][2] = {{0, 0}, {0, h}, {w, h}, {0, 0}, {w, h}, {w, 0}};
        for (const auto& c : square)
            add(c[0], c[1]);
        return;
    }
    for (int k = 0; k < outlineCount; ++k) {
        const int a = outline[k], b = outline[(k + 1) % outlineCount];
        add(w / 2, h / 2);
        add(2 * (a / edgesPerSide - p.i0), 2 * (a % edgesPerSide - p.j0));
        add(2 * (b / edgesPerSide - p.i0), 2 * (b % edgesPerSide - p.j0));
    }
}

// The corners on a patch's outline, in the order its quad is sent: down its first column,
// along its last row, up its last column and back along its first row.
int outlineOf(const Patch& p, int outline[])
{
    int n = 0;
    for (int j = p.j0; j < p.j1; ++j)
        if (patchCorner[corner(p.i0, j)])
            outline[n++] = corner(p.i0, j);
    for (int i = p.i0; i < p.i1; ++i)
        if (patchCorner[corner(i, p.j1)])
            outline[n++] = corner(i, p.j1);
    for (int j = p.j1; j > p.j0; --j)
        if (patchCorner[corner(p.i1, j)])
            outline[n++] = corner(p.i1, j);
    for (int i = p.i1; i > p.i0; --i)
        if (patchCorner[corner(i, p.j0)])
            outline[n++] = corner(i, p.j0);
    return n;
}

void addQuad(std::uint16_t list[], int& count, const Patch& p)
{
    list[count++] = static_cast<std::uint16_t>(corner(p.i0, p.j0));
    list[count++] = static_cast<std::uint16_t>(corner(p.i0, p.j1));
    list[count++] = static_cast<std::uint16_t>(corner(p.i1, p.j1));
    list[count++] = static_cast<std::uint16_t>(corner(p.i1, p.j0));
}

bool nearStep(const Patch& p)
{
    return sides[corner(p.i0, p.j0)].nearStep || sides[corner(p.i0, p.j1)].nearStep
        || sides[corner(p.i1, p.j1)].nearStep || sides[corner(p.i1, p.j0)].nearStep;
}

void drawLitQuads(const std::uint16_t list[], int count)
{
    if (count == 0)
        return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glDrawElements(GL_QUADS, count, GL_UNSIGNED_SHORT, list);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Tiles in their corners' colours and patches in their planes', lighting off.
void drawColoured(int quadCount, int patchVertexCount)
{
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    if (quadCount > 0) {
        glVertexPointer(3, GL_FLOAT, 0, vertices);
        glColorPointer(3, GL_FLOAT, 0, colours);
        glDrawElements(GL_QUADS, quadCount, GL_UNSIGNED_SHORT, quadIndices);
    }
    if (patchVertexCount > 0) {
        glVertexPointer(3, GL_FLOAT, 0, patchVertices);
        glColorPointer(3, GL_FLOAT, 0, patchColours);
        glDrawArrays(GL_TRIANGLES, 0, patchVertexCount);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopAttrib();
}
}

void drawTiledGround(float centreX, float y, float halfWidth, float depth, const ViewVolume& view)
{
    // A tile's far edge is worked out from u + tileStep, the very float sum the next tile
    // starts from, so neighbouring tiles share their corners exactly.
    const float width = 2.0f * halfWidth;
    float xs[edgesPerSide];
    float zs[edgesPerSide];
    int k = 0;
    for (float u = 0.0f; u < tileLoopEnd && k < tilesPerSide; u += tileStep, ++k) {
        xs[k] = centreX - halfWidth + width * u;
        xs[k + 1] = centreX - halfWidth + width * (u + tileStep);
    }
    k = 0;
    for (float v = 0.0f; v < tileLoopEnd && k < tilesPerSide; v += tileStep, ++k) {
        zs[k] = depth * v - depth;
        zs[k + 1] = depth * (v + tileStep) - depth;
    }
    for (int i = 0; i < edgesPerSide; ++i) {
        for (int j = 0; j < edgesPerSide; ++j) {
            float* v = &vertices[corner(i, j) * 3];
            v[0] = xs[i];
            v[1] = y;
            v[2] = zs[j];
        }
    }
    glNormal3f(0.0f, 1.0f, 0.0f);

    GLint recording = 0;
    glGetIntegerv(GL_LIST_INDEX, &recording);
    // Colours worked out now would be stale when a display list is replayed: there every
    // tile in view goes lit.
    const bool lightHere = recording == 0 && glIsEnabled(GL_LIGHTING);

    std::fill(std::begin(litCorner), std::end(litCorner), false);
    std::fill(std::begin(patchCorner), std::end(patchCorner), false);
    patchCount = 0;
    Lit lit;
    glGetFloatv(GL_MODELVIEW_MATRIX, lit.m);
    eyeNormal(lit.m, lit.normal);
    lit.lighting = FixedLighting::current();
    lit.y = y;
    lit.xs = xs;
    lit.zs = zs;

    // The outermost tiles one by one, so that the ground's outline is theirs to the pixel;
    // inside them, patches as large as the light lets them be.
    for (int i = 0; i < tilesPerSide; ++i) {
        for (int j = 0; j < tilesPerSide; ++j) {
            const bool outermost = i == 0 || j == 0 || i == tilesPerSide - 1 || j == tilesPerSide - 1;
            const Patch tile{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(j),
                static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(j + 1)};
            if ((outermost || !lightHere) && !outOfView(tile, xs, zs, y, view))
                addPatch(tile);
        }
    }
    if (lightHere) {
        const Patch inside{1, 1, tilesPerSide - 1, tilesPerSide - 1};
        divide(lit, inside, view);
    }

    int quadCount = 0, litCount = 0, patchVertexCount = 0;
    int outline[mostOutlineCorners];
    for (int n = 0; n < patchCount; ++n) {
        const Patch& p = patches[n];
        if (!lightHere) {
            addQuad(litIndices, litCount, p);
            continue;
        }
        const bool tile = p.i1 - p.i0 == 1 && p.j1 - p.j0 == 1;
        if (tile) {
            // Lit where rounding could put a corner on the other side of a spot's edge
            // from where OpenGL puts it.
            colourAt(lit, p.i0, p.j0);
            colourAt(lit, p.i0, p.j1);
            colourAt(lit, p.i1, p.j1);
            colourAt(lit, p.i1, p.j0);
            if (nearStep(p))
                addQuad(litIndices, litCount, p);
            else
                addQuad(quadIndices, quadCount, p);
            continue;
        }
        const int outlineCount = outlineOf(p, outline);
        addPatchTriangles(lit, p, outline, outlineCount, patchVertexCount);
    }

    if (quadCount > 0 || patchVertexCount > 0)
        drawColoured(quadCount, patchVertexCount);
    drawLitQuads(litIndices, litCount);
    glNormal3f(0.0f, 1.0f, 0.0f);
}
