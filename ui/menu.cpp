// Placeholder until the menus land: the selection exists, the overlay draws nothing yet.
#include "ui/menu.h"

std::int32_t menuSelection = 0;

void drawMenuOverlay() {}
