/*
 * Draws a ring, tests whether a ball has come close enough to it, and ties a light to the ring's
 * lifetime.
 */
#include "world/bonus.h"

#include "render/material.h"
#include "render/solid_list.h"

#include <GL/freeglut.h>

namespace {
constexpr float reachSquared = 100.0f;  // the ball's centre within 10 units

void drawRing()
{
    glutSolidTorus(ringTube, ringRadius, ringSides, ringRings);
}

SolidList ring(drawRing, SolidList::Faces::FrontOnly);
}

Bonus::Bonus(b2World* world, float x, float y) : Thing(world), position(x, y)
{
    // Changes global OpenGL state, so a context must be current both here and in the destructor.
    glEnable(GL_LIGHT2);
}

Bonus::~Bonus()
{
    glDisable(GL_LIGHT2);
}

b2Vec2 Bonus::getPosition()
{
    return position;
}

bool Bonus::touches(Thing* ball)
{
    b2Vec2 b = ball->getPosition();
    float dx = position.x - b.x;
    float dy = position.y - b.y;
    // Comparing squares avoids a square root. Offsets of 6 and 8 give exactly 100, which does not
    // count as a touch.
    return dx * dx + dy * dy < reachSquared;
}

void Bonus::draw()
{
    setMaterial(bonusColour, bonusShininess);
    glPushMatrix();
    {
        glTranslatef(position.x, position.y, thingDepth);
        ring.draw();
    }
    glPopMatrix();
}
