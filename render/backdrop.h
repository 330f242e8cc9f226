#pragma once
#include <cstddef>
#include <cstdint>

// Teapot and sign stand once in every stretch of road, behind it.
inline constexpr float stretchLength = 4000.0f;
inline constexpr float teapotSpin = 0.4f;  // degrees per frame: one turn in 900 frames
inline constexpr float teapotOffset = 1500.0f;
inline constexpr float teapotY = 100.0f;
inline constexpr float teapotSize = 60.0f;
inline constexpr float signOffset = 1600.0f;
inline constexpr float signY = 70.0f;
inline constexpr float signScale = 0.5f;
inline constexpr float sceneryZ = -300.0f;
inline constexpr std::size_t signTextSize = 16;

// Cones stand on the ground in a grid fixed to the world, recycled a column at a time as the
// ball moves: columns from coneFirstColumn up to coneColumnEnd past the start of the ball's
// cell, rows back from coneFrontRowZ.
inline constexpr float coneGrid = 200.0f;
inline constexpr float coneFirstColumn = -600.0f;
inline constexpr float coneColumnEnd = 1600.0f;
inline constexpr float coneColumnSpacing = 200.0f;
inline constexpr float coneRowEnd = 900.0f;
inline constexpr float coneRowSpacing = 300.0f;
inline constexpr float coneFrontRowZ = -60.0f;
inline constexpr double coneRadius = 20.0;
inline constexpr double coneHeight = 60.0;
inline constexpr int coneSlices = 16;
inline constexpr int coneStacks = 16;

// The teapot and the sign are yellow, the cones green.
inline constexpr float sceneryYellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr float forestGreen[4] = {34.0f / 255.0f, 139.0f / 255.0f, 34.0f / 255.0f, 1.0f};
inline constexpr float sceneryShininess = 10.0f;

// The teapot's spin in degrees; it turns a little at every backdrop and is never reset.
extern float teapotAngle;

// Stroke-font text placed in the scene with lighting off; colour is RGB (a fourth value
// is ignored).
void drawText(float x, float y, float z, float scale, const float* colour, const char* text);

// Detail mode's scenery: the teapot, the sign with the time left or the score, the cones.
void drawBackdrop();

// What the sign in the stretch of road holding x shows: the time left in seconds in even
// stretches, the score in odd ones (negative ones included).
void formatSignText(float x, std::int32_t score, std::int32_t timeLeft, char* text, std::size_t size);
