#include "world/road.h"

#include "render/ground.h"
#include "render/material.h"
#include "render/view_volume.h"

#include <GL/freeglut.h>
#include <box2d/b2_body.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr float segmentLength = 30.0f;
constexpr std::int32_t segmentsPerBody = 180;  // a body retires when the count passes this

constexpr float firstSlopeStep = 0.1f;
constexpr float firstTurnHeight = 1.0f;
constexpr float descentFactor = 0.5f;   // the road falls at half the slope it climbs at
constexpr float turnGrowth = 1.1f;
constexpr float turnGrowthLimit = 5.0f;
constexpr float stepGrowth = 1.15f;
constexpr float stepGrowthLimit = 1.0f;

// A level stretch at a crest or trough, once the swings are wide enough.
constexpr float stretchMinTurn = 2.0f;
constexpr int stretchChanceIn10 = 2;
constexpr std::int32_t stretchSegments = 20;
// A short level pause after any step.
constexpr int pauseChanceIn100 = 3;
constexpr int pauseMaxSegments = 4;

void quad(float nx, float ny, float nz, const float v[4][3])
{
    glNormal3f(nx, ny, nz);
    for (int i = 0; i < 4; ++i)
        glVertex3f(v[i][0], v[i][1], v[i][2]);
}

// Where one segment's support stands: its slab under the first third of the segment, and
// the column down to the ground with the foot below it, when the slab ends above the ground.
struct Support {
    float mx, my;
    float bottom;
    bool column;
    float foot;  // the column's lower end and the foot's top
};

Support supportUnder(float ax, float ay, float bx, float by)
{
    Support s;
    s.mx = ax + (bx - ax) / 3.0f;
    s.my = ay + (by - ay) / 3.0f;
    float top = std::max(ay, s.my);
    s.bottom = std::min({top - supportDrop, ay, s.my});
    s.column = top > groundY;
    s.foot = s.bottom <= groundY ? s.bottom : groundY;
    return s;
}

// Whether the segment from a to b, with its support when it has one, lies wholly outside
// the view; a and b are in the frame of a body at position and angle.
bool segmentOutOfView(const ViewVolume& view, const b2Vec2& position, float angle, float ax,
    float ay, float bx, float by)
{
    float lowest = std::min(ay, by) - edgeThickness;
    float right = std::max(ax, bx);
    if (segmentHasSupport(ax)) {
        Support s = supportUnder(ax, ay, bx, by);
        lowest = std::min(lowest, s.column ? s.foot - footSize : s.bottom);
        right = std::max(right, ax + 2.0f * columnRadius);
    }
    const float left = std::min(ax, bx);
    const float highest = std::max(ay, by);
    // The box's corners turned and moved with the body, boxed again.
    const b2Rot turn(angle);
    const b2Vec2 corners[4] = {{left, lowest}, {right, lowest}, {right, highest}, {left, highest}};
    float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {0.0f, 0.0f, roadDepth};
    for (int i = 0; i < 4; ++i) {
        b2Vec2 w = b2Mul(turn, corners[i]) + position;
        lo[0] = i == 0 ? w.x : std::min(lo[0], w.x);
        hi[0] = i == 0 ? w.x : std::max(hi[0], w.x);
        lo[1] = i == 0 ? w.y : std::min(lo[1], w.y);
        hi[1] = i == 0 ? w.y : std::max(hi[1], w.y);
    }
    return view.excludes(lo, hi);
}

}

// Truncation toward zero makes segments 3 and 4 both qualify.
bool segmentHasSupport(float startX)
{
    return static_cast<int>(startX / segmentLength + 3.5f) % 3 == 0;
}

Road::Road(b2World* world, b2Vec2 start)
    : Thing(world),
      currentBody(nullptr),
      previousBody(nullptr),
      end(start),
      segmentCount(0),
      height(0.0f),
      slope(0.0f),
      slopeStep(firstSlopeStep),
      turnHeight(firstTurnHeight)
{
}

Road::~Road()
{
    if (currentBody)
        world->DestroyBody(currentBody);
    currentBody = nullptr;
    if (previousBody)
        world->DestroyBody(previousBody);
    previousBody = nullptr;
}

b2Vec2 Road::getEnd()
{
    return end;
}

void Road::newCurrentBody()
{
    b2BodyDef bd;
    bd.type = b2_staticBody;
    bd.position.Set(0.0f, 0.0f);
    bd.angle = 0.0f;
    bd.userData.pointer = userDataFor(this);
    currentBody = world->CreateBody(&bd);
}

void Road::addSegments(float y, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; ++i) {
        ++segmentCount;
        if (segmentCount > segmentsPerBody) {
            if (previousBody)
                world->DestroyBody(previousBody);
            previousBody = currentBody;
            currentBody = nullptr;
            segmentCount = 0;
            newCurrentBody();
        } else if (!currentBody) {
            newCurrentBody();
        }
        b2Vec2 next(end.x + segmentLength, y);
        b2EdgeShape edge;
        edge.SetTwoSided(end, next);
        currentBody->CreateFixture(&edge, 0.0f);
        end = next;
    }
}

void Road::extend()
{
    float h = height;
    float s = slope;
    float v = slopeStep;
    float t = turnHeight;

    if (((s + v) < 0.0f) != (s < 0.0f) && std::fabs(t) > stretchMinTurn) {
        if (std::rand() % 10 < stretchChanceIn10)
            addSegments(h, stretchSegments);
    }
    s = s + v;
    if (s >= 0.0f)
        h = h + s;
    else
        h = h + s * descentFactor;
    if ((h - t) * v > 0.0f) {
        t = -t;
        if (std::fabs(t) < turnGrowthLimit)
            t = t * turnGrowth;
        v = -v;
        if (std::fabs(v) < stepGrowthLimit)
            v = v * stepGrowth;
    }
    height = h;
    slope = s;
    slopeStep = v;
    turnHeight = t;

    addSegments(h, 1);
    if (std::rand() % 100 < pauseChanceIn100) {
        int r = std::rand();
        addSegments(h, r % pauseMaxSegments + 1);
    }
}

void Road::draw()
{
    drawBody(currentBody);
    drawBody(previousBody);
}

void Road::drawBody(b2Body* body)
{
    if (!body)
        return;
    setMaterial(roadColour, roadSpecular, roadShininess);
    const b2Vec2& position = body->GetPosition();
    const float angle = body->GetAngle();
    const ViewVolume& view = sceneView();
    glPushMatrix();
    glTranslatef(position.x, position.y, 0.0f);
    glRotatef(angle * radiansToDegrees, 0.0f, 0.0f, 1.0f);
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const auto* edge = static_cast<const b2EdgeShape*>(f->GetShape());
        float ax = edge->m_vertex1.x, ay = edge->m_vertex1.y;
        float bx = edge->m_vertex2.x, by = edge->m_vertex2.y;
        // Most of the road lies behind the ball or far ahead of it; none of it would reach
        // the screen.
        if (segmentOutOfView(view, position, angle, ax, ay, bx, by))
            continue;

        glBegin(GL_QUADS);
        {
            const float top[4][3] = {{ax, ay, 0}, {ax, ay, roadDepth}, {bx, by, roadDepth}, {bx, by, 0}};
            quad(ay - by, bx - ax, 0.0f, top);
            const float front[4][3] = {{ax, ay, roadDepth},
                {ax, ay - edgeThickness, roadDepth},
                {bx, by - edgeThickness, roadDepth},
                {bx, by, roadDepth}};
            quad(0.0f, 0.0f, 1.0f, front);
        }
        glEnd();

        if (!segmentHasSupport(ax))
            continue;
        const Support s = supportUnder(ax, ay, bx, by);
        const float mx = s.mx, my = s.my, bottom = s.bottom;
        glBegin(GL_QUADS);
        {
            const float front[4][3] = {{ax, ay, roadDepth}, {ax, bottom, roadDepth}, {mx, bottom, roadDepth}, {mx, my, roadDepth}};
            quad(0.0f, 0.0f, 1.0f, front);
            const float left[4][3] = {{ax, ay, 0}, {ax, bottom, 0}, {ax, bottom, roadDepth}, {ax, ay, roadDepth}};
            quad(-1.0f, 0.0f, 0.0f, left);
            const float right[4][3] = {{mx, my, roadDepth}, {mx, bottom, roadDepth}, {mx, bottom, 0}, {mx, my, 0}};
            quad(1.0f, 0.0f, 0.0f, right);
        }
        glEnd();
        if (s.column) {
            glPushMatrix();
            {
                glTranslatef(ax + columnRadius, s.foot, roadDepth / 2.0f);
                glRotatef(90.0f, -1.0f, 0.0f, 0.0f);
                glutSolidCylinder(columnRadius, bottom - s.foot, columnSlices, columnStacks);
            }
            glPopMatrix();
            glPushMatrix();
            {
                glTranslatef(ax + columnRadius, s.foot - footSize / 2.0f, roadDepth / 2.0f);
                glutSolidCube(footSize);
            }
            glPopMatrix();
        }
    }
    glPopMatrix();
}
