#pragma once

// The ground the road's columns and the cones stand on: a level plane under the ball's x,
// running back from z = 0, with the earth's face hanging from its front edge.
inline constexpr float groundY = -60.0f;
inline constexpr float groundHalfWidth = 1400.0f;
// How far back it reaches: as one quad without detail, in tiles with it.
inline constexpr float plainGroundDepth = 1400.0f;
inline constexpr float tiledGroundDepth = 700.0f;
inline constexpr float earthBottom = -1400.0f;

inline constexpr float groundColour[4] = {17.0f / 255.0f, 69.5f / 255.0f, 17.0f / 255.0f, 1.0f};
inline constexpr float earthColour[4] = {0.12f, 0.06f, 0.05f, 1.0f};
// The ground, the earth and the aim marker are matte.
inline constexpr float flatShininess = 1.0f;
