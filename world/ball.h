#pragma once
#include "world/thing.h"

#include <cstdint>

// The player's ball: a dynamic circle rolled to the right by a constant torque.
class Ball final : public Thing {
public:
    Ball(b2World* world, float x, float y, float radius);
    ~Ball();

    void onCollide(Thing* other, b2Contact* contact, const b2ContactImpulse* impulse) override;
    void draw() override;

    // The drive for one physics step; Box2D clears torques after every step.
    void applyDrive();
    b2Vec2 getLinearVelocity();

    // Ticks since the ball last touched anything.
    std::int32_t airTicks;
};
