// Placeholder until the backdrop lands: nothing is drawn yet.
#include "render/backdrop.h"

void drawText(float, float, float, float, const float*, const char*) {}

void drawBackdrop() {}
