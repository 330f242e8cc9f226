/*
 * Draws the side walls of a body's polygon, one quad per edge, leaves both end faces open and
 * restores the matrix afterwards.
 */
#include "world/prism.h"

#include "render/material.h"

#include <GL/gl.h>
#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

namespace {
constexpr float prismDepth = 10.0f;
constexpr float radiansToDegrees = 180.0f / 3.1415927f;
}

void drawPolygonPrism(b2Body* body, const float colour[4], float shininess)
{
    setMaterial(colour, shininess);
    const b2Vec2& position = body->GetPosition();
    const auto* polygon = static_cast<const b2PolygonShape*>(body->GetFixtureList()->GetShape());
    int n = polygon->m_count;
    glPushMatrix();
    glTranslatef(position.x, position.y, 0.0f);
    // Issued after the translation, so the outline turns about the body's origin and not the
    // world's.
    glRotatef(body->GetAngle() * radiansToDegrees, 0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    for (int i = 0; i < n; ++i) {
        const b2Vec2& a = polygon->m_vertices[i];
        const b2Vec2& b = polygon->m_vertices[(i + 1) % n];
        // The edge turned a quarter clockwise, which points outward for counter-clockwise
        // vertices: an edge from (0, 0) to (4, 0) gives (0, -4).
        glNormal3f(b.y - a.y, a.x - b.x, 0.0f);
        glVertex3f(a.x, a.y, 0.0f);
        glVertex3f(a.x, a.y, prismDepth);
        glVertex3f(b.x, b.y, prismDepth);
        glVertex3f(b.x, b.y, 0.0f);
    }
    glEnd();
    glPopMatrix();
}
