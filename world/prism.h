#pragma once

class b2Body;

// Draws the sides of the 10-deep prism over the polygon of the body's one fixture,
// placed and turned with the body. Box2D may store the vertices in its own order, so
// they are read back from the fixture.
void drawPolygonPrism(b2Body* body, const float colour[4], float shininess);
