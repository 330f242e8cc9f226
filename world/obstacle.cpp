#include "world/obstacle.h"

#include "world/prism.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

namespace {
constexpr float densityPerSize = 0.002f;  // mass grows with the cube of the size
constexpr float obstacleFriction = 10.0f;
constexpr float obstacleRestitution = 0.3f;
constexpr float obstacleColour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr float obstacleShininess = 100.0f;
}

Obstacle::Obstacle(b2World* world, float x, float y, float size) : Thing(world)
{
    if (!world)
        return;
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position.Set(x, y);
    bd.angle = 0.0f;
    bd.userData.pointer = userDataFor(this);
    body = world->CreateBody(&bd);

    const b2Vec2 corners[4] = {{0.0f, 0.0f}, {size, 0.0f}, {size, size}, {0.0f, size}};
    b2PolygonShape shape;
    shape.Set(corners, 4);

    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = size * densityPerSize;
    fd.friction = obstacleFriction;
    fd.restitution = obstacleRestitution;
    body->CreateFixture(&fd);
}

Obstacle::~Obstacle()
{
    if (body) {
        world->DestroyBody(body);
        body = nullptr;
    }
}

void Obstacle::draw()
{
    if (body)
        drawPolygonPrism(body, obstacleColour, obstacleShininess);
}
