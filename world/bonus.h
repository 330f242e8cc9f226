#pragma once
#include "world/thing.h"

// The ring: a torus facing the camera.
inline constexpr double ringTube = 2.0;    // the tube's radius
inline constexpr double ringRadius = 4.0;  // from the centre to the middle of the tube
inline constexpr int ringSides = 32;
inline constexpr int ringRings = 32;
inline constexpr float bonusColour[4] = {1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr float bonusShininess = 50.0f;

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
