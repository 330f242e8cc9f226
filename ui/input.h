#pragma once
#include "ui/keys.h"

// The toolkit's key callbacks: character keys and special keys (the arrows, F11).
void handleKey(unsigned char key, int x, int y);
void handleSpecialKey(int key, int x, int y);
