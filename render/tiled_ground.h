#pragma once

struct ViewVolume;

// Detail mode's ground at y: 100 by 100 tiles from centreX - halfWidth to centreX + halfWidth
// and from z = -depth to 0, each a GL_QUADS quad with normal (0, 1, 0), columns outermost.
// Tiles wholly outside the view are left out; the rest go to OpenGL in that order as one
// indexed draw over a shared grid of vertices, with every corner in the same place as
// when each tile was sent on its own.
void drawTiledGround(float centreX, float y, float halfWidth, float depth, const ViewVolume& view);
