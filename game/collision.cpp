/*
 * Turns Box2D's post-solve callback, which runs inside the world's Step, into one onCollide call
 * on each Thing.
 */
#include "game/collision.h"

#include "world/thing.h"

#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>

void CollisionDetector::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
{
    Thing* a = thingOf(contact->GetFixtureA()->GetBody());
    Thing* b = thingOf(contact->GetFixtureB()->GetBody());
    // Two bodies of one Thing touching is no collision.
    if (a == b)
        return;
    a->onCollide(b, contact, impulse);
    b->onCollide(a, contact, impulse);
}
