#include "render/tiled_ground.h"

#include "render/fixed_lighting.h"
#include "render/view_volume.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
constexpr int tilesPerSide = 100;
constexpr int edgesPerSide = tilesPerSide + 1;
constexpr int cornersPerTile = 4;

// One texel per tile corner, with a border of one copied from the edge, in a power-of-two
// texture as OpenGL 1.1 wants it.
constexpr int textureSize = 128;
constexpr int texelsPerSide = edgesPerSide + 2;
constexpr int channels = 4;
// Inside a tile, the texture blends its corners bilinearly where OpenGL blends them across
// the quad's two triangles; the two part by a quarter of the corners' twist at most. A tile
// whose twist would show (in levels of 255) is drawn lit as before.
constexpr float largestTwist = 4.0f * 0.75f;
// Pulls the tiles drawn lit in front of the textured ground under them, so that they show
// wherever they lie; a step of the depth slope is far more than the triangles' rounding.
constexpr float pullFactor = -1.0f;
constexpr float pullUnits = -2.0f;

float vertices[edgesPerSide * edgesPerSide * 3];
std::uint16_t indices[tilesPerSide * tilesPerSide * cornersPerTile];
std::uint16_t litIndices[tilesPerSide * tilesPerSide * cornersPerTile];
// The quad over the ground and at most every tile of the outline.
constexpr int mostTextured = (1 + tilesPerSide * 4) * cornersPerTile;
float ringVertices[mostTextured * 3];
float ringTexCoords[mostTextured * 2];

bool visibleTile[tilesPerSide][tilesPerSide];
bool litCorner[edgesPerSide][edgesPerSide];
float cornerColour[edgesPerSide][edgesPerSide][3];
FixedLighting::Sides cornerSides[edgesPerSide][edgesPerSide];
std::uint8_t texels[texelsPerSide * texelsPerSide * channels];

struct GroundTexture {
    int window = 0;
    GLuint name = 0;
};
GroundTexture groundTexture;

std::uint16_t corner(int column, int row)
{
    return static_cast<std::uint16_t>(column * edgesPerSide + row);
}

// The texture coordinate of a corner, at its texel's centre.
float texCoord(float cornerIndex)
{
    return (cornerIndex + 1.5f) / static_cast<float>(textureSize);
}

bool bindTexture()
{
    int window = glutGetWindow();
    if (groundTexture.window == window && groundTexture.name != 0) {
        glBindTexture(GL_TEXTURE_2D, groundTexture.name);
        return true;
    }
    // Texture names belong to one context, and every window has its own.
    groundTexture = GroundTexture{};
    groundTexture.window = window;
    glGenTextures(1, &groundTexture.name);
    if (groundTexture.name == 0)
        return false;
    glBindTexture(GL_TEXTURE_2D, groundTexture.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    static std::uint8_t blank[textureSize * textureSize * channels];
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textureSize, textureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, blank);
    return true;
}

void drawIndexedTiles(const std::uint16_t* list, int count)
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glDrawElements(GL_QUADS, count, GL_UNSIGNED_SHORT, list);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// The lit colour of every corner of a tile in view, as the fixed function gives it.
void lightCorners(const float xs[], const float zs[], float y)
{
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // The normal (0, 1, 0) goes by the inverse transpose of the upper 3x3 of the model-view
    // matrix (column-major): the cofactors of its second column over the determinant, whose
    // size normalising takes away but whose sign stays.
    float normal[3] = {m[2] * m[9] - m[1] * m[10], m[0] * m[10] - m[8] * m[2], m[8] * m[1] - m[0] * m[9]};
    const float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9])
        + m[8] * (m[1] * m[6] - m[2] * m[5]);
    if (det < 0.0f)
        for (float& n : normal)
            n = -n;
    const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (length > 0.0f)
        for (float& n : normal)
            n /= length;

    const FixedLighting lighting = FixedLighting::current();
    for (int i = 0; i < edgesPerSide; ++i) {
        for (int j = 0; j < edgesPerSide; ++j) {
            if (!litCorner[i][j])
                continue;
            const float x = xs[i], z = zs[j];
            const float eye[3] = {m[0] * x + m[4] * y + m[8] * z + m[12],
                m[1] * x + m[5] * y + m[9] * z + m[13], m[2] * x + m[6] * y + m[10] * z + m[14]};
            lighting.colour(eye, normal, cornerColour[i][j], &cornerSides[i][j]);
        }
    }
}

// Whether OpenGL's two triangles and the texture's bilinear blend could tell this tile apart.
bool needsLighting(int i, int j)
{
    const FixedLighting::Sides& a = cornerSides[i][j];
    const FixedLighting::Sides& b = cornerSides[i][j + 1];
    const FixedLighting::Sides& c = cornerSides[i + 1][j + 1];
    const FixedLighting::Sides& d = cornerSides[i + 1][j];
    if (a.nearStep || b.nearStep || c.nearStep || d.nearStep)
        return true;
    if (a.mask != b.mask || a.mask != c.mask || a.mask != d.mask)
        return true;
    for (int k = 0; k < 3; ++k) {
        const float twist = cornerColour[i][j][k] - cornerColour[i][j + 1][k]
            + cornerColour[i + 1][j + 1][k] - cornerColour[i + 1][j][k];
        if (std::fabs(twist) * 255.0f > largestTwist)
            return true;
    }
    return false;
}

void fillTexels()
{
    for (int ti = 0; ti < texelsPerSide; ++ti) {
        const int i = std::clamp(ti - 1, 0, edgesPerSide - 1);
        for (int tj = 0; tj < texelsPerSide; ++tj) {
            const int j = std::clamp(tj - 1, 0, edgesPerSide - 1);
            if (!litCorner[i][j])
                continue;
            // Column i runs along s, row j along t.
            std::uint8_t* t = &texels[(tj * texelsPerSide + ti) * channels];
            for (int k = 0; k < 3; ++k)
                t[k] = static_cast<std::uint8_t>(std::lround(cornerColour[i][j][k] * 255.0f));
            t[3] = 255;
        }
    }
}

void addRingTile(int i, int j, const float xs[], const float zs[], float y, int& count)
{
    const int columns[4] = {i, i, i + 1, i + 1};
    const int rows[4] = {j, j + 1, j + 1, j};
    for (int c = 0; c < 4; ++c) {
        float* v = &ringVertices[count * 3];
        v[0] = xs[columns[c]];
        v[1] = y;
        v[2] = zs[rows[c]];
        float* t = &ringTexCoords[count * 2];
        t[0] = texCoord(static_cast<float>(columns[c]));
        t[1] = texCoord(static_cast<float>(rows[c]));
        ++count;
    }
}

// The ground as a texture of the lit corners: one quad over all but the outermost half of
// the outermost tiles, and those tiles one by one, so that the ground's outline is the
// tiles' own to the pixel.
void drawTextured(const float xs[], const float zs[], float y)
{
    // The quad first, then the tiles, all in one draw.
    const float x0 = 0.5f * (xs[0] + xs[1]), x1 = 0.5f * (xs[tilesPerSide - 1] + xs[tilesPerSide]);
    const float z0 = 0.5f * (zs[0] + zs[1]), z1 = 0.5f * (zs[tilesPerSide - 1] + zs[tilesPerSide]);
    const float s0 = texCoord(0.5f), s1 = texCoord(tilesPerSide - 0.5f);
    const float quad[4][4] = {{x0, z0, s0, s0}, {x0, z1, s0, s1}, {x1, z1, s1, s1}, {x1, z0, s1, s0}};
    int count = 0;
    for (const float* q : quad) {
        float* v = &ringVertices[count * 3];
        v[0] = q[0];
        v[1] = y;
        v[2] = q[1];
        ringTexCoords[count * 2] = q[2];
        ringTexCoords[count * 2 + 1] = q[3];
        ++count;
    }
    for (int i = 0; i < tilesPerSide; ++i) {
        for (int j = 0; j < tilesPerSide; ++j) {
            const bool ring = i == 0 || j == 0 || i == tilesPerSide - 1 || j == tilesPerSide - 1;
            if (ring && visibleTile[i][j])
                addRingTile(i, j, xs, zs, y, count);
        }
    }

    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, ringVertices);
    glTexCoordPointer(2, GL_FLOAT, 0, ringTexCoords);
    glDrawArrays(GL_QUADS, 0, count);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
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
            float* v = &vertices[(i * edgesPerSide + j) * 3];
            v[0] = xs[i];
            v[1] = y;
            v[2] = zs[j];
            litCorner[i][j] = false;
        }
    }

    int count = 0;
    for (int i = 0; i < tilesPerSide; ++i) {
        const float columnLo[3] = {xs[i], y, zs[0]};
        const float columnHi[3] = {xs[i + 1], y, zs[tilesPerSide]};
        const bool columnOut = view.excludes(columnLo, columnHi);
        for (int j = 0; j < tilesPerSide; ++j) {
            const float lo[3] = {xs[i], y, zs[j]};
            const float hi[3] = {xs[i + 1], y, zs[j + 1]};
            visibleTile[i][j] = !columnOut && !view.excludes(lo, hi);
            if (!visibleTile[i][j])
                continue;
            litCorner[i][j] = litCorner[i][j + 1] = litCorner[i + 1][j] = litCorner[i + 1][j + 1] = true;
            // The corners in the order one quad was sent, so the driver splits it the same way.
            indices[count++] = corner(i, j);
            indices[count++] = corner(i, j + 1);
            indices[count++] = corner(i + 1, j + 1);
            indices[count++] = corner(i + 1, j);
        }
    }

    glNormal3f(0.0f, 1.0f, 0.0f);
    if (count == 0)
        return;
    GLint recording = 0;
    glGetIntegerv(GL_LIST_INDEX, &recording);
    // A texture made inside a display list would not exist outside it: then every tile goes lit.
    if (recording != 0 || !glIsEnabled(GL_LIGHTING) || !bindTexture()) {
        drawIndexedTiles(indices, count);
        return;
    }

    lightCorners(xs, zs, y);
    int litCount = 0;
    for (int i = 0; i < tilesPerSide; ++i) {
        for (int j = 0; j < tilesPerSide; ++j) {
            if (!visibleTile[i][j] || !needsLighting(i, j))
                continue;
            litIndices[litCount++] = corner(i, j);
            litIndices[litCount++] = corner(i, j + 1);
            litIndices[litCount++] = corner(i + 1, j + 1);
            litIndices[litCount++] = corner(i + 1, j);
        }
    }
    fillTexels();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texelsPerSide, texelsPerSide, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    drawTextured(xs, zs, y);

    if (litCount > 0) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(pullFactor, pullUnits);
        drawIndexedTiles(litIndices, litCount);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    glNormal3f(0.0f, 1.0f, 0.0f);
}
