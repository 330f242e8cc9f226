/*
 * Gives the ball its Box2D body, drives it, draws it where the physics has put it and sounds a
 * crash on hard hits. A ball made without a world has no body: draw and the destructor allow for
 * that, while applyDrive and getLinearVelocity need one.
 */
#include "world/ball.h"

#include "audio/sound.h"
#include "game/state.h"
#include "render/material.h"
#include "render/solid_list.h"
#include "world/obstacle.h"
#include "world/ramp.h"
#include "world/road.h"

#include <GL/freeglut.h>
#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world_callbacks.h>
#include <box2d/b2_world.h>

namespace {
constexpr float ballDensity = 1.0f;
// Box2D mixes friction as the root of the product: against a surface of 0.1 this still gives 1.
constexpr float ballFriction = 10.0f;
constexpr float ballRestitution = 0.2f;
constexpr float driveTorque = -5000.0f;  // clockwise: rolls towards +x

// Impulses along the contact normal above which a hit is loud enough to crash.
constexpr float obstacleCrashImpulse = 100.0f;
constexpr float rampCrashImpulse = 100.0f;
constexpr float roadCrashImpulse = 800.0f;

void drawSphere()
{
    glutSolidSphere(ballDrawRadius, ballSlices, ballStacks);
}

SolidList sphere(drawSphere, SolidList::Faces::FrontOnly);
}

Ball::Ball(b2World* world, float x, float y, float radius) : Thing(world)
{
    if (world) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(x, y);
        bd.angle = 0.0f;
        bd.linearVelocity.Set(0.0f, 0.0f);
        bd.angularVelocity = 0.0f;
        bd.linearDamping = 0.0f;
        bd.angularDamping = 0.0f;
        bd.allowSleep = true;
        bd.awake = true;
        bd.fixedRotation = false;
        bd.bullet = false;
        bd.enabled = true;
        bd.userData.pointer = userDataFor(this);
        body = world->CreateBody(&bd);

        b2CircleShape shape;
        // Sets the physical size only; draw uses ballDrawRadius, so a different value makes the
        // ball seem to sink or hover.
        shape.m_radius = radius;
        shape.m_p.Set(0.0f, 0.0f);

        b2FixtureDef fd;
        fd.shape = &shape;
        fd.density = ballDensity;
        fd.friction = ballFriction;
        fd.restitution = ballRestitution;
        fd.isSensor = false;
        fd.filter.categoryBits = 0x0001;
        fd.filter.maskBits = 0xFFFF;
        fd.filter.groupIndex = 0;
        body->CreateFixture(&fd);
    }
    airTicks = 0;
}

Ball::~Ball()
{
    if (body) {
        // The world must still exist here and must not be in the middle of a step, when Box2D
        // forbids destroying bodies.
        world->DestroyBody(body);
        body = nullptr;
    }
}

void Ball::onCollide(Thing* other, b2Contact*, const b2ContactImpulse* impulse)
{
    airTicks = 0;
    // A circle touches at a single point, so the first impulse is the whole hit.
    float n = impulse->normalImpulses[0];
    // An impulse of 500 crashes against the obstacle or the ramp, but not on the road.
    bool crash = (other == static_cast<Thing*>(obstacle) && n > obstacleCrashImpulse)
        || (other == static_cast<Thing*>(ramp) && n > rampCrashImpulse)
        || (other == static_cast<Thing*>(road) && n > roadCrashImpulse);
    if (crash)
        playSound(crashSound);
}

void Ball::draw()
{
    if (!body)
        return;
    setMaterial(ballColour, ballShininess);
    const b2Vec2& p = body->GetPosition();
    glPushMatrix();
    {
        // The body's angle is left out, as a sphere of one colour looks much the same however it
        // is turned.
        glTranslatef(p.x, p.y, thingDepth);
        sphere.draw();
    }
    glPopMatrix();
}

void Ball::applyDrive()
{
    // true wakes a sleeping body; otherwise Box2D would ignore the torque.
    body->ApplyTorque(driveTorque, true);
}

b2Vec2 Ball::getLinearVelocity()
{
    return body->GetLinearVelocity();
}
