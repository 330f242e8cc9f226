#pragma once
#include <cstddef>
#include <cstdint>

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
