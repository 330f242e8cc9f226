/*
 * Links an object and its Box2D body both ways: the object holds the body, and the body's user
 * data holds the object's address.
 */
#include "world/thing.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

Thing::Thing(b2World* world) : world(world), body(nullptr) {}

Thing::~Thing()
{
    // Null here when a derived destructor has already destroyed the body.
    if (body) {
        world->DestroyBody(body);
        body = nullptr;
    }
}

void Thing::onCollide(Thing*, b2Contact*, const b2ContactImpulse*) {}

b2Vec2 Thing::getPosition()
{
    return body ? body->GetPosition() : b2Vec2(0.0f, 0.0f);
}

void Thing::draw() {}

std::uintptr_t userDataFor(Thing* thing)
{
    return reinterpret_cast<std::uintptr_t>(thing);
}

Thing* thingOf(b2Body* body)
{
    return reinterpret_cast<Thing*>(body->GetUserData().pointer);
}
