/*
 * Checks how a Road grows, in a Box2D world that belongs to each test, apart from the game's
 * global one. Some tests call extend(), which works out the next height itself and may add level
 * segments at random. Others call addSegments() with a given height and count, so that body and
 * fixture counts are exact. Either way the edges go to currentBody, and a full body moves on to
 * previousBody.
 */
#include "world/road.h"

#include <box2d/b2_body.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class RoadTest : public ::testing::Test {
protected:
    // A Road declared inside a test is destroyed before this member, so its destructor still has a
    // live world to remove bodies from.
    b2World physics{b2Vec2(0.0f, -60.0f)};
};

// A null body counts as 0, so a road without segments needs no special case.
int fixtureCount(b2Body* body)
{
    int n = 0;
    for (b2Fixture* f = body ? body->GetFixtureList() : nullptr; f; f = f->GetNext())
        ++n;
    return n;
}

TEST_F(RoadTest, NewRoadHasNoBodyAndEndsAtItsStart)
{
    Road road(&physics, b2Vec2(-200.0f, 0.0f));
    EXPECT_EQ(road.getEnd(), b2Vec2(-200.0f, 0.0f));
    EXPECT_EQ(road.currentBody, nullptr);
    EXPECT_EQ(road.previousBody, nullptr);
    EXPECT_EQ(road.body, nullptr);
    EXPECT_EQ(road.getPosition(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(physics.GetBodyCount(), 0);
}

TEST_F(RoadTest, FirstStepsClimbThenTurn)
{
    std::srand(7);
    Road road(&physics, b2Vec2(-200.0f, 0.0f));
    // The slope grows by 0.1 a step: 0.1, then 0.1 + 0.2 = 0.3, and so on up to 1.0 + 0.5 = 1.5.
    // Landing on 1.0 does not turn the road; only 1.5 is past it.
    const float expected[] = {0.1f, 0.3f, 0.6f, 1.0f, 1.5f};
    for (float h : expected) {
        road.extend();
        EXPECT_FLOAT_EQ(road.height, h);
    }
    // The fifth step passed the turn height of 1.
    EXPECT_FLOAT_EQ(road.turnHeight, -1.1f);
    EXPECT_FLOAT_EQ(road.slopeStep, -0.115f);
    EXPECT_EQ(road.turnHeight, -1.0f * 1.1f) << "stored in single precision";
}

TEST_F(RoadTest, FirstSegmentRunsFromTheStart)
{
    std::srand(3);
    Road road(&physics, b2Vec2(-200.0f, 0.0f));
    road.extend();
    b2Fixture* first = nullptr;
    for (b2Fixture* f = road.currentBody->GetFixtureList(); f; f = f->GetNext())
        first = f;  // Box2D lists the newest fixture first
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetType(), b2Shape::e_edge);
    const auto* edge = static_cast<const b2EdgeShape*>(first->GetShape());
    EXPECT_EQ(edge->m_vertex1, b2Vec2(-200.0f, 0.0f));
    EXPECT_EQ(edge->m_vertex2, b2Vec2(-170.0f, 0.1f));
    EXPECT_FALSE(edge->m_oneSided);
    EXPECT_EQ(first->GetDensity(), 0.0f);
    EXPECT_FLOAT_EQ(first->GetFriction(), 0.2f);
    EXPECT_EQ(first->GetRestitution(), 0.0f);
    b2Body* body = road.currentBody;
    EXPECT_EQ(body->GetType(), b2_staticBody);
    EXPECT_EQ(body->GetPosition(), b2Vec2(0.0f, 0.0f));
    // The address is taken as a Thing*, the type thingOf() results are compared with.
    EXPECT_EQ(body->GetUserData().pointer, reinterpret_cast<uintptr_t>(static_cast<Thing*>(&road)));
    // With |t| still 1 the long level stretch cannot come; a short pause may.
    EXPECT_LE(fixtureCount(body), 5);
}

TEST_F(RoadTest, HeightsDoNotDependOnTheSeed)
{
    auto heights = [&](unsigned seed, int* segments) {
        std::srand(seed);
        Road road(&physics, b2Vec2(-200.0f, 0.0f));
        std::vector<float> hs;
        for (int i = 0; i < 600; ++i) {
            road.extend();
            hs.push_back(road.height);
        }
        *segments = static_cast<int>((road.getEnd().x + 200.0f) / 30.0f);
        // Segments are 30 wide from x = -200, so an end at 17800 means 600 of them. Heights alone
        // cannot show the level ones.
        return hs;
    };
    int segmentsA = 0, segmentsB = 0;
    std::vector<float> a = heights(1, &segmentsA);
    std::vector<float> b = heights(12345, &segmentsB);
    EXPECT_EQ(a, b);
    EXPECT_NE(segmentsA, segmentsB) << "the level stretches fall in different places";
    EXPECT_GT(segmentsA, 600);
}

TEST_F(RoadTest, SupportsStandOnEveryThirdSegment)
{
    std::vector<int> supported;
    for (int k = 0; k < 17; ++k)
        if (segmentHasSupport(-200.0f + 30.0f * static_cast<float>(k)))
            supported.push_back(k);
    // The gap is three except from 3 (x = -110) to 4 (x = -80). The answer depends on x alone, so
    // counting segments instead would not match.
    EXPECT_EQ(supported, (std::vector<int>{0, 3, 4, 7, 10, 13, 16}));
}

TEST_F(RoadTest, BodiesRetireAfter180ThenEvery181Segments)
{
    Road road(&physics, b2Vec2(-200.0f, 0.0f));
    road.addSegments(0.0f, 0);
    road.addSegments(0.0f, -3);
    EXPECT_EQ(physics.GetBodyCount(), 0) << "no segments, no body";

    road.addSegments(0.0f, 180);
    b2Body* first = road.currentBody;
    EXPECT_EQ(physics.GetBodyCount(), 1);
    EXPECT_EQ(fixtureCount(first), 180);

    road.addSegments(1.0f, 1);  // the 181st
    b2Body* second = road.currentBody;
    EXPECT_NE(second, first);
    EXPECT_EQ(road.previousBody, first);
    EXPECT_EQ(physics.GetBodyCount(), 2);

    // The second body already holds the 181st segment, so 180 more make 181.
    road.addSegments(1.0f, 180);  // up to the 361st: the second body holds 181
    EXPECT_EQ(road.currentBody, second);
    EXPECT_EQ(fixtureCount(second), 181);
    EXPECT_EQ(physics.GetBodyCount(), 2);

    road.addSegments(2.0f, 1);  // the 362nd drops the first body
    EXPECT_EQ(road.previousBody, second);
    EXPECT_EQ(fixtureCount(road.currentBody), 1);
    EXPECT_EQ(physics.GetBodyCount(), 2);
    EXPECT_EQ(road.getEnd(), b2Vec2(-200.0f + 30.0f * 362.0f, 2.0f));
}

TEST_F(RoadTest, DestructorRemovesBothBodies)
{
    {
        Road road(&physics, b2Vec2(-200.0f, 0.0f));
        // 200 is past the 181st segment, so both currentBody and previousBody are set when the
        // scope ends.
        road.addSegments(0.0f, 200);
        EXPECT_EQ(physics.GetBodyCount(), 2);
    }
    EXPECT_EQ(physics.GetBodyCount(), 0);
}

}
