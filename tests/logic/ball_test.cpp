/*
 * Checks the ball's physical body, its drive, and what a contact does to its air count and the
 * crash sound. The tests share the world, ball and road of their fixtures. Some step the world and
 * look at the result, while the table of impacts calls onCollide directly, so that the impulse is
 * known exactly. What was heard is compared through played(), which holds for the sounds since the
 * last clearing.
 */
#include "run_fixture.h"

#include "game/simulation.h"

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world_callbacks.h>

namespace {

TEST_F(RunTest, BallBodyAsTheWorldReportsIt)
{
    b2Body* b = ball->body;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetType(), b2_dynamicBody);
    EXPECT_EQ(b->GetPosition(), b2Vec2(20.0f, 20.0f));
    EXPECT_EQ(b->GetAngle(), 0.0f);
    EXPECT_EQ(b->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(b->GetAngularVelocity(), 0.0f);
    EXPECT_EQ(b->GetLinearDamping(), 0.0f);
    EXPECT_EQ(b->GetAngularDamping(), 0.0f);
    EXPECT_TRUE(b->IsSleepingAllowed());
    EXPECT_TRUE(b->IsAwake());
    EXPECT_FALSE(b->IsFixedRotation());
    EXPECT_FALSE(b->IsBullet());
    EXPECT_TRUE(b->IsEnabled());
    // The way back from body to game object, which the contact checks further down rely on to tell
    // who touched whom.
    EXPECT_EQ(thingOf(b), static_cast<Thing*>(ball));

    b2Fixture* f = b->GetFixtureList();
    ASSERT_NE(f, nullptr);
    // One fixture only; a second would add to the mass and report contacts of its own.
    EXPECT_EQ(f->GetNext(), nullptr);
    ASSERT_EQ(f->GetType(), b2Shape::e_circle);
    const auto* circle = static_cast<const b2CircleShape*>(f->GetShape());
    EXPECT_EQ(circle->m_radius, 2.0f);
    EXPECT_EQ(circle->m_p, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(f->GetDensity(), 1.0f);
    EXPECT_EQ(f->GetFriction(), 10.0f);
    EXPECT_FLOAT_EQ(f->GetRestitution(), 0.2f);
    EXPECT_FALSE(f->IsSensor());
    EXPECT_EQ(f->GetFilterData().categoryBits, 0x0001);
    EXPECT_EQ(f->GetFilterData().maskBits, 0xFFFF);
    EXPECT_EQ(f->GetFilterData().groupIndex, 0);
    // Density times area: 1 x pi x 2 x 2, about 12.57.
    EXPECT_FLOAT_EQ(b->GetMass(), b2_pi * 4.0f);
    EXPECT_EQ(ball->airTicks, 0);
}

TEST_F(RunTest, ThingsWithoutABody)
{
    // Without a world no body is made, and the position reads as the origin, not as the 5, 6
    // passed in.
    Ball loose(nullptr, 5.0f, 6.0f, 2.0f);
    EXPECT_EQ(loose.body, nullptr);
    EXPECT_EQ(loose.getPosition(), b2Vec2(0.0f, 0.0f));
    loose.draw();  // draws nothing, touches no GL state
    Obstacle block(nullptr, 1.0f, 2.0f, 4.0f);
    EXPECT_EQ(block.body, nullptr);
    Ramp wedge(nullptr, 1.0f, 2.0f, 10.0f);
    EXPECT_EQ(wedge.body, nullptr);
}

TEST_F(RunTest, DestroyingTheBallRemovesItsBodyOnce)
{
    // The world already holds other bodies, so only the difference counts.
    int before = world->GetBodyCount();
    Ball* extra = new Ball(world, 0.0f, 100.0f, 2.0f);
    EXPECT_EQ(world->GetBodyCount(), before + 1);
    delete extra;
    EXPECT_EQ(world->GetBodyCount(), before);
}

TEST_F(RunTest, DriveRollsTheBallRight)
{
    ball->applyDrive();
    world->Step(1.0f / 60.0f, 10, 10);
    // Box2D counts angles counter-clockwise, so rolling towards larger x is a negative spin.
    EXPECT_LT(ball->body->GetAngularVelocity(), 0.0f);
    EXPECT_EQ(ball->getLinearVelocity(), ball->body->GetLinearVelocity());
}

TEST_F(SoundRunTest, CrashNeedsAHardHit)
{
    // The table below copies these pointers, so the obstacle and the ramp have to be in place
    // before it.
    obstacle = new Obstacle(world, 100.0f, 150.0f, 4.0f);
    rampMode = false;
    placeRamp();
    struct Case {
        Thing* other;
        float impulse;
        bool crash;
    };
    // The limits are strict: an obstacle or the ramp crashes above 100 and the road above 800, so
    // exactly 100 or 800 is silent. The ball as its own partner stays silent even at 5000.
    const Case cases[] = {
        {obstacle, 100.0f, false}, {obstacle, 100.01f, true}, {obstacle, 0.0f, false},
        {ramp, 100.0f, false}, {ramp, 100.01f, true},
        {road, 100.01f, false}, {road, 799.0f, false}, {road, 800.0f, false}, {road, 800.1f, true},
        {ball, 5000.0f, false},
    };
    for (const Case& c : cases) {
        sounds.plays.clear();
        // Any value but 0 would do, so that the reset shows.
        ball->airTicks = 50;
        b2ContactImpulse impulse{};
        impulse.normalImpulses[0] = c.impulse;
        impulse.count = 1;
        // The contact is null here: the outcome must follow from the other thing and the impulse
        // alone.
        ball->onCollide(c.other, nullptr, &impulse);
        EXPECT_EQ(ball->airTicks, 0) << "every contact resets the air count";
        std::vector<std::string> expected;
        if (c.crash)
            expected.push_back(crashSound);
        EXPECT_EQ(played(), expected) << c.impulse;
    }
}

TEST_F(SoundRunTest, BallDroppedOnTheRoadHearsTheRoad)
{
    for (int i = 0; i < 10; ++i)
        road->extend();
    // The drop from y = 20 is soft: no crash, but the contacts reset the air count.
    bool landed = false;
    // At most 120 steps, two seconds of fall. The count is set to 7 before each step, so finding 0
    // afterwards means that a contact came during that step.
    for (int i = 0; i < 120 && !landed; ++i) {
        ball->airTicks = 7;
        world->Step(1.0f / 60.0f, 10, 10);
        landed = ball->airTicks == 0;
    }
    EXPECT_TRUE(landed);
    // Box2D also lists pairs whose bounding boxes merely overlap, hence the test for touching.
    // Which of the two is fixture A is not fixed, so both orders pass.
    for (b2Contact* c = world->GetContactList(); c; c = c->GetNext()) {
        if (!c->IsTouching())
            continue;
        Thing* a = thingOf(c->GetFixtureA()->GetBody());
        Thing* b = thingOf(c->GetFixtureB()->GetBody());
        EXPECT_TRUE((a == ball && b == road) || (a == road && b == ball));
    }
    EXPECT_EQ(played(), std::vector<std::string>{}) << "a soft landing plays nothing";

    // A hard landing on the road crashes (Box2D caps the fall at 2 units a step).
    ball->body->SetTransform(b2Vec2(20.0f, 40.0f), 0.0f);
    // 120 units a second is 2 a step, right at the cap. Thirty steps could cover 60 units, more
    // than the height of 40.
    ball->body->SetLinearVelocity(b2Vec2(0.0f, -120.0f));
    for (int i = 0; i < 30; ++i)
        world->Step(1.0f / 60.0f, 10, 10);
    // Exactly one crash: the contacts that follow the impact within these steps must not play it
    // again.
    EXPECT_EQ(played(), std::vector<std::string>{crashSound});
}

}
