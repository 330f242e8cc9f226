#pragma once
#include "world/thing.h"

inline constexpr float obstacleColour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr float obstacleShininess = 100.0f;

// A square block dropped onto the road ahead of the ball. Its origin is its lower-left
// corner, which is also the position it reports.
class Obstacle final : public Thing {
public:
    Obstacle(b2World* world, float x, float y, float size);
    ~Obstacle();

    void draw() override;
};
