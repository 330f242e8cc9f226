#pragma once
// One real freeglut window per test binary, under the X server named by DISPLAY, with the
// game's OpenGL state. Draw with the game's own display(); read back what it put on screen.
#include <string>
#include <vector>

struct Pixel {
    int r, g, b;
};

// Opens the window on first use, then resizes it; returns once the X server reports the size.
void useTestWindow(int width, int height);
// Lets freeglut handle what the X server sent (reshape, expose).
void pumpEvents();
// The colour at window coordinates (0, 0 is the bottom-left corner), read from the frame last
// shown by glutSwapBuffers.
Pixel readPixel(int x, int y);
// Whether two colours are within tolerance (per channel, 0..255).
bool near(const Pixel& a, const Pixel& b, int tolerance = 1);
// The whole shown frame, rows from the bottom up: colour bytes (RGB) and depth.
struct WindowPicture {
    std::vector<unsigned char> rgb;
    std::vector<float> depth;
};
WindowPicture grabWindow(int width, int height);
// Saves the shown frame as a binary PPM, for looking at a failure.
void saveFrame(const std::string& path);
std::string describe(const Pixel& p);
