#pragma once

// Stroke-font text placed in the scene with lighting off; colour is RGB.
void drawText(float x, float y, float z, float scale, const float* colour, const char* text);

// Detail mode's scenery: the teapot, the sign with the time left or the score, the cones.
void drawBackdrop();
