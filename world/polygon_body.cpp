/*
 * Turns a vertex list into a dynamic body and later draws that body's walls. createPolygonBody
 * stores the thing's pointer in the body and attaches one polygon fixture; drawPolygonPrism reads
 * the first fixture back with an unchecked cast, so the body passed in must have a polygon there.
 */
#include "world/polygon_body.h"

#include "render/material.h"
#include "world/thing.h"

#include <GL/gl.h>
#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

b2Body* createPolygonBody(b2World* world, Thing* thing, float x, float y, const b2Vec2* vertices,
    int count, const PolygonMaterial& material)
{
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position.Set(x, y);
    bd.angle = 0.0f;
    bd.userData.pointer = userDataFor(thing);
    b2Body* body = world->CreateBody(&bd);

    b2PolygonShape shape;
    shape.Set(vertices, count);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = material.density;
    fd.friction = material.friction;
    fd.restitution = material.restitution;
    // CreateFixture clones the shape, so the local one may go out of scope, and it updates the
    // body's mass from the density.
    body->CreateFixture(&fd);
    return body;
}

void drawPolygonPrism(b2Body* body, const float colour[4], float shininess)
{
    setMaterial(colour, shininess);
    const b2Vec2& position = body->GetPosition();
    const auto* polygon = static_cast<const b2PolygonShape*>(body->GetFixtureList()->GetShape());
    int n = polygon->m_count;
    glPushMatrix();
    glTranslatef(position.x, position.y, 0.0f);
    glRotatef(body->GetAngle() * radiansToDegrees, 0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    for (int i = 0; i < n; ++i) {
        const b2Vec2& a = polygon->m_vertices[i];
        // The remainder closes the outline: with 3 vertices, i = 2 joins vertex 2 to vertex 0.
        const b2Vec2& b = polygon->m_vertices[(i + 1) % n];
        glNormal3f(b.y - a.y, a.x - b.x, 0.0f);
        glVertex3f(a.x, a.y, 0.0f);
        glVertex3f(a.x, a.y, prismDepth);
        glVertex3f(b.x, b.y, prismDepth);
        glVertex3f(b.x, b.y, 0.0f);
    }
    glEnd();
    glPopMatrix();
}
