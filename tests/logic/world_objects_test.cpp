/*
 * Checks the objects in the physics world and how their contacts are reported. CollisionDetector
 * is the world's contact listener; it finds the Thing behind each body through the body's user
 * data and calls onCollide() on both. The first tests use Witness objects in a world of their own
 * to see who is told and in what order. The others use the game's world and compare the ramp, the
 * obstacle and the bonus with worked numbers for place, mass and reach.
 */
#include "run_fixture.h"

#include "game/collision.h"

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

#include <utility>
#include <vector>

namespace {

// Shared by the tests, so each one clears it before stepping. The pointers are only good for
// comparing while that test's Witness objects live.
std::vector<std::pair<Thing*, Thing*>> collisions;

// A Thing that records each contact it hears of, as (itself, the other).
class Witness final : public Thing {
public:
    explicit Witness(b2World* w) : Thing(w) {}
    ~Witness() = default;
    void onCollide(Thing* other, b2Contact*, const b2ContactImpulse*) override
    {
        collisions.emplace_back(this, other);
    }
    b2Body* addBox(b2BodyType type, float x, float y)
    {
        b2BodyDef bd;
        bd.type = type;
        bd.position.Set(x, y);
        // Has to be set before CreateBody(), which copies the definition; the detector finds this
        // Thing by it.
        bd.userData.pointer = userDataFor(this);
        b2Body* b = world->CreateBody(&bd);
        b2PolygonShape box;
        // SetAsBox() takes half sizes, so the box is 2 by 2.
        box.SetAsBox(1.0f, 1.0f);
        b->CreateFixture(&box, 1.0f);
        return b;
    }
};

TEST(CollisionDispatch, BothThingsHearInFixtureOrder)
{
    b2World physics(b2Vec2(0.0f, -60.0f));
    // Locals are destroyed in reverse order, so the detector outlives both Witness objects.
    CollisionDetector detector;
    physics.SetContactListener(&detector);
    Witness floor(&physics), box(&physics);
    floor.addBox(b2_staticBody, 0.0f, 0.0f);
    // The box's underside is at 1.5 and the floor's top at 1.0. Under a gravity of 60 it falls
    // that 0.5 in about 0.13 s, well inside the 60 steps.
    box.addBox(b2_dynamicBody, 0.0f, 2.5f);
    collisions.clear();
    for (int i = 0; i < 60; ++i)
        physics.Step(1.0f / 60.0f, 10, 10);
    ASSERT_FALSE(collisions.empty());
    ASSERT_EQ(collisions.size() % 2, 0u);
    // The box is still resting on the floor, so the contact exists. Box2D decides which fixture is
    // A, so the order is read from it and not assumed.
    b2Contact* contact = physics.GetContactList();
    ASSERT_NE(contact, nullptr);
    Thing* first = thingOf(contact->GetFixtureA()->GetBody());
    Thing* second = thingOf(contact->GetFixtureB()->GetBody());
    // Each report adds two entries in a row, one from each side.
    for (size_t i = 0; i < collisions.size(); i += 2) {
        EXPECT_EQ(collisions[i], std::make_pair(first, second));
        EXPECT_EQ(collisions[i + 1], std::make_pair(second, first));
    }
}

TEST(CollisionDispatch, BodiesOfOneThingReachNobody)
{
    b2World physics(b2Vec2(0.0f, -60.0f));
    CollisionDetector detector;
    physics.SetContactListener(&detector);
    Witness both(&physics);
    both.addBox(b2_staticBody, 0.0f, 0.0f);
    both.addBox(b2_dynamicBody, 0.0f, 2.5f);
    collisions.clear();
    for (int i = 0; i < 60; ++i)
        physics.Step(1.0f / 60.0f, 10, 10);
    // Shows that the two bodies did meet, so the empty list comes from their having the same
    // owner.
    EXPECT_NE(physics.GetContactCount(), 0);
    EXPECT_TRUE(collisions.empty());
}

TEST_F(SoundRunTest, ContactsBetweenOtherThingsHaveNoEffect)
{
    // Every call adds at least one segment of 30, so the road reaches x = 400 or more, beyond the
    // block at 100.
    for (int i = 0; i < 20; ++i)
        road->extend();
    ball->body->SetTransform(b2Vec2(-150.0f, 200.0f), 0.0f);  // out of the way
    ball->body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    // The ball hangs in the air and touches nothing, so any sound would have to come from the
    // other things.
    ball->body->SetGravityScale(0.0f);
    obstacle = new Obstacle(world, 100.0f, 60.0f, 10.0f);
    rampMode = false;
    rampDistance = 60;
    placeRamp();  // lands beside the block at about x = 80
    // Steps the world directly for 4 s, so contacts are reported but the tick rules for obstacles
    // and road do not run.
    for (int i = 0; i < 240; ++i)
        world->Step(1.0f / 60.0f, 10, 10);
    int touching = 0;
    // Box2D also lists pairs whose bounding boxes merely overlap, so only those really touching
    // are counted.
    for (b2Contact* c = world->GetContactList(); c; c = c->GetNext())
        touching += c->IsTouching();
    EXPECT_GE(touching, 2) << "the ramp and the block rest on the road";
    EXPECT_EQ(played(), std::vector<std::string>{});
    // TearDown() does not restore this value, and the ramp tests expect 150.
    rampDistance = 150;
}

TEST_F(RunTest, RampFromTheStartValues)
{
    rampMode = false;
    placeRamp();
    ASSERT_NE(ramp, nullptr);
    b2Body* b = ramp->body;
    // The ball starts at x = 20, and 20 + 150 = 170.
    EXPECT_EQ(ramp->getPosition(), b2Vec2(170.0f, 60.0f));
    EXPECT_EQ(b->GetWorldPoint(b2Vec2(15.0f, 10.0f)), b2Vec2(185.0f, 70.0f));
    // Base 15 and height 10 give an area of 75, times density 10.
    EXPECT_FLOAT_EQ(b->GetMass(), 750.0f);
    EXPECT_EQ(b->GetType(), b2_dynamicBody);
    EXPECT_EQ(b->GetLinearVelocity(), b2Vec2(0.0f, -100.0f));
    EXPECT_EQ(thingOf(b), static_cast<Thing*>(ramp));
    b2Fixture* f = b->GetFixtureList();
    EXPECT_EQ(f->GetFriction(), 1.0f);
    EXPECT_EQ(f->GetRestitution(), 0.0f);
    EXPECT_EQ(f->GetDensity(), 10.0f);
    const auto* wedge = static_cast<const b2PolygonShape*>(f->GetShape());
    EXPECT_EQ(wedge->m_count, 3);

    int bodies = world->GetBodyCount();
    // Moves the old ramp away, so that finding one at the start position proves it was replaced.
    ramp->body->SetTransform(b2Vec2(0.0f, 500.0f), 0.0f);
    placeRamp();
    EXPECT_EQ(ramp->getPosition(), b2Vec2(170.0f, 60.0f)) << "a new ramp";
    EXPECT_EQ(world->GetBodyCount(), bodies) << "placing again replaces the ramp";
}

TEST_F(RunTest, RampAtDistanceZeroStandsAboveTheBall)
{
    rampDistance = 0;
    rampHeight = 1.0f;
    rampMode = false;
    placeRamp();
    EXPECT_EQ(ramp->getPosition(), b2Vec2(20.0f, 60.0f));
    // Only the height shrinks: 15 * 1 / 2 * 10 = 75.
    EXPECT_FLOAT_EQ(ramp->body->GetMass(), 75.0f);
    rampDistance = 150;
    rampHeight = 10.0f;
}

TEST_F(RunTest, ObstacleBlock)
{
    struct Case {
        float size, density, mass;
    };
    // Density is 0.002 times the size, so mass grows with its cube: 0.008 * 16 = 0.128 and 0.02 *
    // 100 = 2.
    for (Case c : {Case{4.0f, 0.008f, 0.128f}, Case{10.0f, 0.02f, 2.0f}}) {
        Obstacle block(world, 300.0f, 150.0f, c.size);
        b2Fixture* f = block.body->GetFixtureList();
        EXPECT_EQ(block.getPosition(), b2Vec2(300.0f, 150.0f));
        EXPECT_FLOAT_EQ(f->GetDensity(), c.density);
        EXPECT_FLOAT_EQ(block.body->GetMass(), c.mass);
        EXPECT_EQ(f->GetFriction(), 10.0f);
        EXPECT_FLOAT_EQ(f->GetRestitution(), 0.3f);
        EXPECT_NEAR(block.body->GetLocalCenter().x, c.size / 2.0f, 1e-5);
        EXPECT_NEAR(block.body->GetLocalCenter().y, c.size / 2.0f, 1e-5);
        EXPECT_EQ(thingOf(block.body), static_cast<Thing*>(&block));
    }
}

TEST_F(RunTest, TippedBlockReportsItsOriginalCorner)
{
    Obstacle block(world, 300.0f, 150.0f, 10.0f);
    // The centre is (305, 155). The turn takes the corner's offset from (-5, -5) to (5, -5), so
    // the body's origin must move to (310, 150) for the centre to stay put.
    b2Vec2 centre = block.body->GetWorldCenter();
    // A quarter turn about the centre: the old lower-left corner is now lower-right.
    block.body->SetTransform(centre + b2Vec2(5.0f, -5.0f), b2_pi / 2.0f);
    EXPECT_NEAR(block.getPosition().x, 310.0f, 1e-4);
    EXPECT_NEAR(block.getPosition().y, 150.0f, 1e-4);
    EXPECT_NEAR(block.body->GetWorldCenter().x, centre.x, 1e-4);
}

TEST_F(RunTest, BonusReachIsStrictlyTenUnits)
{
    Bonus ring(world, 500.0f, 40.0f);
    EXPECT_EQ(ring.body, nullptr);
    EXPECT_EQ(ring.getPosition(), b2Vec2(500.0f, 40.0f));
    int bodies = world->GetBodyCount();
    struct Case {
        b2Vec2 ballAt;
        bool touches;
    };
    // The third case is a 6-8-10 triangle, exactly 10 away on a slant; a test of x and y
    // separately would wrongly accept it.
    const Case cases[] = {
        {{490.0f, 40.0f}, false}, {{500.0f, 50.0f}, false}, {{506.0f, 48.0f}, false},
        {{490.01f, 40.0f}, true}, {{500.0f, 49.99f}, true}, {{500.0f, 40.0f}, true},
    };
    for (const Case& c : cases) {
        ball->body->SetTransform(c.ballAt, 0.0f);
        EXPECT_EQ(ring.touches(ball), c.touches) << c.ballAt.x << ", " << c.ballAt.y;
    }
    EXPECT_EQ(world->GetBodyCount(), bodies);
}

}
