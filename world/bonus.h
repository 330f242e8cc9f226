#pragma once
#include "world/thing.h"

// A ring floating over the road; flying through it starts a boost. It has no body:
// collection is a distance test. Its spotlight is on exactly while it exists.
class Bonus final : public Thing {
public:
    Bonus(b2World* world, float x, float y);
    ~Bonus();

    b2Vec2 getPosition() override;
    void draw() override;
    bool touches(Thing* ball);

    b2Vec2 position;
};
