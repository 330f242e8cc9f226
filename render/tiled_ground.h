#pragma once

struct ViewVolume;

// The tiles' corners step a hundredth of the way across and back at a time; the loops over
// them end below 1 so that the inexact float sums run 100 times.
inline constexpr float tileStep = 0.01f;
inline constexpr float tileLoopEnd = 0.995f;

// Detail mode's ground at y: 100 by 100 tiles from centreX - halfWidth to centreX + halfWidth
// and from z = -depth to 0, each a quad with normal (0, 1, 0) lit per corner by the fixed
// function, in the material and lights set now. The picture is the tiles', drawn cheaply: the
// corners are lit on the processor as OpenGL lights them, and where their colours lie within
// a level of a plane, a patch of tiles goes as a few triangles in that plane's colours. The
// outermost tiles go one by one, so that the outline is theirs, and so do tiles where a
// spot's edge or a light's horizon bends the colour (lit by OpenGL where rounding could put
// a corner on the other side of it). Patches share every edge, so no pixel falls between
// them. Tiles wholly outside the view are left out. Inside a display list, every tile goes lit.
void drawTiledGround(float centreX, float y, float halfWidth, float depth, const ViewVolume& view);
