#pragma once
#include "world/thing.h"

#include <cstdint>

inline constexpr float rampLength = 15.0f;
inline constexpr float rampColour[4] = {1.0f, 0.6f, 0.4f, 1.0f};
inline constexpr float rampShininess = 100.0f;

// The launch wedge: rampLength long, rising to the right up to a vertical face of the
// chosen height. Its origin is the toe, its lower-left corner.
class Ramp final : public Thing {
public:
    Ramp(b2World* world, float x, float y, float height);
    ~Ramp();

    void draw() override;
};

// Aiming: no ramp is placed and the arrow keys set where the next one goes.
extern bool rampMode;
// From the ball's centre to the toe.
extern std::int32_t rampDistance;
extern float rampHeight;

// Replaces the placed ramp with a new one rampDistance ahead of and 40 above the ball,
// thrown down onto the road.
void placeRamp();
