#include "render/tiled_ground.h"

#include "render/view_volume.h"

#include <GL/gl.h>

#include <cstdint>

namespace {
constexpr int tilesPerSide = 100;
constexpr int edgesPerSide = tilesPerSide + 1;
constexpr float tileStep = 0.01f;
constexpr float tileLoopEnd = 0.995f;  // below 1 so the inexact float sums run 100 times
constexpr int cornersPerTile = 4;

float vertices[edgesPerSide * edgesPerSide * 3];
std::uint16_t indices[tilesPerSide * tilesPerSide * cornersPerTile];

std::uint16_t corner(int column, int row)
{
    return static_cast<std::uint16_t>(column * edgesPerSide + row);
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
        }
    }

    int count = 0;
    for (int i = 0; i < tilesPerSide; ++i) {
        const float columnLo[3] = {xs[i], y, zs[0]};
        const float columnHi[3] = {xs[i + 1], y, zs[tilesPerSide]};
        if (view.excludes(columnLo, columnHi))
            continue;
        for (int j = 0; j < tilesPerSide; ++j) {
            const float lo[3] = {xs[i], y, zs[j]};
            const float hi[3] = {xs[i + 1], y, zs[j + 1]};
            if (view.excludes(lo, hi))
                continue;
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
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glDrawElements(GL_QUADS, count, GL_UNSIGNED_SHORT, indices);
    glDisableClientState(GL_VERTEX_ARRAY);
}
