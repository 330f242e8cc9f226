#pragma once
#include "world/thing.h"

#include <cstdint>

// The road's cross-section: the top runs from z = 0 to roadDepth, the front face hangs
// edgeThickness below it. Every third segment stands on a slab at least supportDrop deep and,
// where that ends above the ground, a column with a cubic foot down to the ground.
inline constexpr float roadDepth = 10.0f;
inline constexpr float edgeThickness = 3.0f;
inline constexpr float supportDrop = 10.0f;
inline constexpr float columnRadius = 5.0f;
inline constexpr int columnSlices = 8;
inline constexpr int columnStacks = 8;
inline constexpr float footSize = 10.0f;
inline constexpr float roadColour[4] = {0.3f, 0.3f, 0.3f, 1.0f};
inline constexpr float roadSpecular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr float roadShininess = 100.0f;

// The endless road: 30-unit straight segments generated a step at a time ahead of the
// ball, held in at most two static bodies (the older one is dropped as a third begins).
class Road final : public Thing {
public:
    Road(b2World* world, b2Vec2 start);
    ~Road();

    void draw() override;

    b2Vec2 getEnd();
    // One generator step: one or more segments.
    void extend();
    // n segments, each ending at height y.
    void addSegments(float y, std::int32_t n);
    void drawBody(b2Body* body);

    b2Body* currentBody;
    b2Body* previousBody;
    b2Vec2 end;
    std::int32_t segmentCount;
    float height;
    float slope;
    float slopeStep;
    float turnHeight;

private:
    void newCurrentBody();
};

// Whether the segment starting at x stands on a support: every third one, counted from
// the road's start.
bool segmentHasSupport(float startX);
