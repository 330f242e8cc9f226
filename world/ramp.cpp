/*
 * Builds a wedge-shaped body that starts out moving downwards, and replaces the placed ramp with
 * one positioned from the ball and the aiming globals.
 */
#include "world/ramp.h"

#include "game/state.h"
#include "world/ball.h"
#include "world/polygon_body.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

bool rampMode = true;
std::int32_t rampDistance = 150;
float rampHeight = 10.0f;

namespace {
constexpr float rampDensity = 10.0f;
constexpr float rampFriction = 1.0f;
constexpr float throwSpeed = -100.0f;     // straight down
constexpr float dropHeight = 40.0f;       // above the ball's centre
}

Ramp::Ramp(b2World* world, float x, float y, float height) : Thing(world)
{
    if (!world)
        return;
    const b2Vec2 corners[3] = {{0.0f, 0.0f}, {rampLength, 0.0f}, {rampLength, height}};
    body = createPolygonBody(world, this, x, y, corners, 3, {rampDensity, rampFriction, 0.0f});
    body->SetLinearVelocity(b2Vec2(0.0f, throwSpeed));
}

Ramp::~Ramp()
{
    if (body) {
        world->DestroyBody(body);
        body = nullptr;
    }
}

void Ramp::draw()
{
    if (body)
        drawPolygonPrism(body, rampColour, rampShininess);
}

void placeRamp()
{
    // Removing the old ramp first keeps its body out of the new one's way. Box2D forbids
    // destroying or creating bodies during a step, so this must not run from a contact callback.
    destroyThing(ramp);
    b2Vec2 p = ball->getPosition();
    // With the initial rampDistance, a ball at (20, 5) puts the toe at (170, 45).
    ramp = new Ramp(world, p.x + static_cast<float>(rampDistance), p.y + dropHeight, rampHeight);
}
