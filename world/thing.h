#pragma once
#include <box2d/b2_math.h>
#include <cstdint>

// Box2D turns in radians, OpenGL in degrees.
inline constexpr float radiansToDegrees = 180.0f / 3.1415927f;
// The ball and the ring are drawn around the middle of the 10-deep road.
inline constexpr float thingDepth = 5.0f;

class b2World;
class b2Body;
class b2Contact;
struct b2ContactImpulse;

// Anything in the game world: ties a physics body to reacting, reporting a position and
// drawing. Owners delete a Thing through its concrete type; the destructor is protected
// and not virtual, so deleting through a Thing* does not compile.
class Thing {
public:
    Thing(const Thing&) = delete;
    Thing& operator=(const Thing&) = delete;

    virtual void onCollide(Thing* other, b2Contact* contact, const b2ContactImpulse* impulse);
    virtual b2Vec2 getPosition();
    virtual void draw();

    b2World* world;
    b2Body* body;

protected:
    explicit Thing(b2World* world);
    ~Thing();
};

// Destroys an owned Thing through its concrete type and clears the owning pointer.
template <class T>
void destroyThing(T*& thing)
{
    delete thing;
    thing = nullptr;
}

// Every body a Thing creates carries the Thing as its user data.
std::uintptr_t userDataFor(Thing* thing);
Thing* thingOf(b2Body* body);
