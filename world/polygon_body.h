#pragma once
#include <box2d/b2_math.h>

class b2Body;
class b2World;
class Thing;

// The fixture of a dynamic polygon: obstacles and ramps differ only in these.
struct PolygonMaterial {
    float density;
    float friction;
    float restitution;
};

// A dynamic body at (x, y), angle 0, carrying the thing, with one polygon fixture whose
// vertices are in body coordinates, counter-clockwise.
b2Body* createPolygonBody(b2World* world, Thing* thing, float x, float y, const b2Vec2* vertices,
    int count, const PolygonMaterial& material);

inline constexpr float prismDepth = 10.0f;

// Draws the sides of the prism, prismDepth deep, over the polygon of the body's one fixture,
// placed and turned with the body. Box2D may store the vertices in its own order, so
// they are read back from the fixture.
void drawPolygonPrism(b2Body* body, const float colour[4], float shininess);
