#pragma once
#include <box2d/b2_world_callbacks.h>

// Hands every solved contact to both Things that touched, first fixture's first.
class CollisionDetector final : public b2ContactListener {
public:
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;
};
