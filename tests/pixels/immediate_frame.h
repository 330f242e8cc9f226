#pragma once

// The game's frame with every primitive sent to OpenGL one by one in immediate mode:
// nothing left out for lying outside the view, nothing replayed from a display list, no
// flushes along the way. The picture display() has to match pixel for pixel, and the cost
// its savings are measured against. It reads and eases the same state display() does.
void displayImmediate();
