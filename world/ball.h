#pragma once
#include "world/thing.h"

#include <cstdint>

// The ball is drawn as a sphere of this radius.
inline constexpr float ballDrawRadius = 2.0f;
inline constexpr int ballSlices = 32;
inline constexpr int ballStacks = 32;
inline constexpr float ballColour[4] = {0.2f, 0.2f, 1.0f, 1.0f};
inline constexpr float ballShininess = 10.0f;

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
