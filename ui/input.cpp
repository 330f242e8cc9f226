// Placeholder until the key table lands: only Escape, which quits.
#include "ui/input.h"

#include <cstdlib>

namespace {
constexpr unsigned char escapeKey = 27;
}

void handleKey(unsigned char key, int, int)
{
    if (key == escapeKey)
        quitGame();
}

void handleSpecialKey(int, int, int) {}

void quitGame()
{
    std::exit(0);
}
