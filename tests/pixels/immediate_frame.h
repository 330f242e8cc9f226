#pragma once
#include <box2d/b2_math.h>

// The game's frame with every primitive sent to OpenGL one by one in immediate mode:
// nothing left out for lying outside the view, nothing replayed from a display list, no
// flushes along the way. The picture display() has to match pixel for pixel, and the cost
// its savings are measured against. It reads and eases the same state display() does.
void displayImmediate();

// The same frame again, from the same state, over the depth displayImmediate() left: each
// fragment within margin (of window depth) of the nearest one at its pixel adds one to the
// pixel's red, green and blue. Where the count is 2 or more, two surfaces meet at the depth
// shown, and which of them shows is down to rounding. The count is left on the screen.
void countSurfacesAtTheFront(float margin);

// Detail mode's ground as the frame was first written: 100 by 100 tiles about p.x, each a
// quad lit per corner by OpenGL, in the ground's material and the lights as they are set.
void drawLitTiles(const b2Vec2& p);
