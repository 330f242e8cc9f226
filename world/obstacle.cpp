/*
 * Builds a square block as a Box2D body, draws it as a prism and destroys the body along with the
 * block.
 */
#include "world/obstacle.h"

#include "world/polygon_body.h"

#include <box2d/b2_world.h>

namespace {
constexpr float densityPerSize = 0.002f;  // mass grows with the cube of the size
constexpr float obstacleFriction = 10.0f;
constexpr float obstacleRestitution = 0.3f;
}

Obstacle::Obstacle(b2World* world, float x, float y, float size) : Thing(world)
{
    if (!world)
        return;
    const b2Vec2 corners[4] = {{0.0f, 0.0f}, {size, 0.0f}, {size, size}, {0.0f, size}};
    // Size 10 gives density 0.02 over area 100, so mass 2; size 20 gives 0.04 over 400, so mass
    // 16.
    body = createPolygonBody(world, this, x, y, corners, 4,
        {size * densityPerSize, obstacleFriction, obstacleRestitution});
}

Obstacle::~Obstacle()
{
    if (body) {
        world->DestroyBody(body);
        // Cleared because ~Thing runs next and would otherwise destroy the same body again.
        body = nullptr;
    }
}

void Obstacle::draw()
{
    if (body)
        drawPolygonPrism(body, obstacleColour, obstacleShininess);
}
