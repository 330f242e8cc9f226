/*
 * Draws one whole frame of the game with fixed-function OpenGL, as plain vertices and GLUT solids.
 * displayImmediate() sets the projection and sky, clears, draws the menu, applies camera and
 * lights, and then draws the world. The helpers take the ball's position or a body and read the
 * rest from the game's globals; they emit world coordinates, so the model-view matrix must already
 * hold the camera. Drawing also advances skyBrightness, cameraBlend and, in detail mode,
 * teapotAngle, so drawing one state twice means restoring these in between.
 */
#include "immediate_frame.h"

#include "game/state.h"
#include "platform/glui.h"
#include "render/backdrop.h"
#include "render/frame.h"
#include "render/ground.h"
#include "render/material.h"
#include "render/tiled_ground.h"
#include "ui/menu.h"
#include "world/ball.h"
#include "world/bonus.h"
#include "world/obstacle.h"
#include "world/polygon_body.h"
#include "world/ramp.h"
#include "world/road.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <box2d/b2_body.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <cmath>

namespace {
// Runs on every frame, not just on a resize, so the sky takes one easing step per picture. It must
// come before glClear, which uses the colour set here.
void reshapeImmediate(int width, int height)
{
    windowWidth = width;
    windowHeight = height;
    int x, y, w, h;
    GLUI_Master.get_viewport_area(&x, &y, &w, &h);
    glViewport(x, y, w, h);
    float aspect = clampAspect(static_cast<float>(w) / static_cast<float>(h));
    skyBrightness = easeToward(skyBrightness, skyTarget(obstaclesCleared), skyEasing);
    float b = skyBrightness;
    glClearColor(skyColour[0] * b, skyColour[1] * b, skyColour[2] * b, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The vertical angle shrinks as the aspect grows: twice the aspect gives half the angle, which
    // keeps the horizontal view roughly steady. Where the clamp changed the aspect, the picture is
    // stretched to fill the viewport.
    gluPerspective(fieldOfViewTimesAspect / aspect, aspect, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Moves the blend one step towards 0 for the chase or 1 for the overview. gluLookAt multiplies
// onto the current matrix, so the model-view must be the identity on entry.
void applyCamera(const b2Vec2& p)
{
    float target = chaseCamera ? 0.0f : 1.0f;
    cameraBlend = easeToward(cameraBlend, target, cameraEasing);
    const CameraPose pose = cameraPose(p, cameraBlend);
    const float* eye = pose.eye;
    const float* centre = pose.centre;
    gluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], 0.0, 1.0, 0.0);
}

void drawRampMarker(const b2Vec2& p)
{
    float d = static_cast<float>(rampDistance);
    float h = rampHeight;
    setMaterial(markerColour, flatShininess);
    glBegin(GL_TRIANGLES);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glVertex3f(p.x + d, p.y + markerHeightAboveBall, markerDepth);
    glVertex3f(p.x + d + rampLength, p.y + markerHeightAboveBall, markerDepth);
    glVertex3f(p.x + d + rampLength, p.y + markerHeightAboveBall + h, markerDepth);
    glEnd();
}

void drawGround(const b2Vec2& p)
{
    setMaterial(groundColour, flatShininess);
    glBegin(GL_QUADS);
    if (!detailMode) {
        glNormal3f(0.0f, 1.0f, 0.0f);
        glVertex3f(p.x + groundHalfWidth, groundY, -plainGroundDepth);
        glVertex3f(p.x + groundHalfWidth, groundY, 0.0f);
        glVertex3f(p.x - groundHalfWidth, groundY, 0.0f);
        glVertex3f(p.x - groundHalfWidth, groundY, -plainGroundDepth);
    } else {
        // Lighting is worked out at vertices, so small tiles follow its changes across the ground
        // where one large quad would only blend its four corners.
        const float width = 2.0f * groundHalfWidth;
        for (float u = 0.0f; u < tileLoopEnd; u += tileStep) {
            float x0 = p.x - groundHalfWidth + width * u;
            // The next tile starts from this same sum, u + tileStep, so neighbours meet at one x
            // and leave no crack.
            float x1 = p.x - groundHalfWidth + width * (u + tileStep);
            for (float v = 0.0f; v < tileLoopEnd; v += tileStep) {
                // v is a fraction of the depth: 0 is the far edge at -tiledGroundDepth, 1 is the
                // near edge at z = 0.
                float z0 = tiledGroundDepth * v - tiledGroundDepth;
                float z1 = tiledGroundDepth * (v + tileStep) - tiledGroundDepth;
                glNormal3f(0.0f, 1.0f, 0.0f);
                glVertex3f(x0, groundY, z0);
                glVertex3f(x0, groundY, z1);
                glVertex3f(x1, groundY, z1);
                glVertex3f(x1, groundY, z0);
            }
        }
    }
    glEnd();
}

void drawEarthFace(const b2Vec2& p)
{
    setMaterial(earthColour, flatShininess);
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glVertex3f(p.x + groundHalfWidth, earthBottom, 0.0f);
    glVertex3f(p.x + groundHalfWidth, groundY, 0.0f);
    glVertex3f(p.x - groundHalfWidth, groundY, 0.0f);
    glVertex3f(p.x - groundHalfWidth, earthBottom, 0.0f);
    glEnd();
}

// Call this between glBegin(GL_QUADS) and glEnd; the normal is passed on at whatever length it
// has.
void quad(float nx, float ny, float nz, const float v[4][3])
{
    glNormal3f(nx, ny, nz);
    for (int i = 0; i < 4; ++i)
        glVertex3f(v[i][0], v[i][1], v[i][2]);
}

void drawRoadBody(b2Body* body)
{
    // A null body draws nothing, so the caller can pass both of the road's bodies unchecked.
    if (!body)
        return;
    setMaterial(roadColour, roadSpecular, roadShininess);
    const b2Vec2& position = body->GetPosition();
    glPushMatrix();
    glTranslatef(position.x, position.y, 0.0f);
    glRotatef(body->GetAngle() * radiansToDegrees, 0.0f, 0.0f, 1.0f);
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        // The cast is unchecked: every fixture on a road body has to be an edge. Its vertices are
        // in the body's own coordinates, hence the translate and rotate above.
        const auto* edge = static_cast<const b2EdgeShape*>(f->GetShape());
        float ax = edge->m_vertex1.x, ay = edge->m_vertex1.y;
        float bx = edge->m_vertex2.x, by = edge->m_vertex2.y;
        glBegin(GL_QUADS);
        {
            const float top[4][3] = {{ax, ay, 0}, {ax, ay, roadDepth}, {bx, by, roadDepth}, {bx, by, 0}};
            // The normal is the edge turned a quarter left: an edge from (0,0) to (3,4) gives
            // (-4,3), which points up as long as the edge runs towards +x.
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
        // The support block spans only the first third of the segment.
        float mx = ax + (bx - ax) / 3.0f;
        float my = ay + (by - ay) / 3.0f;
        float top = std::max(ay, my);
        // Taking the lowest of the three keeps the block from turning inside out on a steep slope.
        // With ay = 10, my = 4 and a drop of 5, top - 5 is 5 but bottom becomes 4.
        float bottom = std::min({top - supportDrop, ay, my});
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
        if (top > groundY) {
            // The column runs from f up to bottom. With groundY = 0, a bottom of 12 gives a column
            // 12 tall, and a bottom of -3 gives height 0 with the foot directly under the block.
            // This f hides the fixture pointer only inside this block.
            float f = bottom <= groundY ? bottom : groundY;
            glPushMatrix();
            glTranslatef(ax + columnRadius, f, roadDepth / 2.0f);
            // GLUT builds the cylinder along +z; this turns it to stand along +y.
            glRotatef(90.0f, -1.0f, 0.0f, 0.0f);
            glutSolidCylinder(columnRadius, bottom - f, columnSlices, columnStacks);
            glPopMatrix();
            glPushMatrix();
            glTranslatef(ax + columnRadius, f - footSize / 2.0f, roadDepth / 2.0f);
            glutSolidCube(footSize);
            glPopMatrix();
        }
    }
    glPopMatrix();
}

// Needs a body whose first fixture is a polygon; neither is checked here. It draws one wall per
// polygon edge.
void drawPrism(b2Body* body, const float colour[4], float shininess)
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
        // The remainder closes the outline: with n = 4, vertex 3 is paired with vertex 0.
        const b2Vec2& b = polygon->m_vertices[(i + 1) % n];
        // Box2D keeps polygon vertices counter-clockwise, so a quarter turn right points outwards:
        // a bottom edge from (0,0) to (2,0) gives (0,-2).
        glNormal3f(b.y - a.y, a.x - b.x, 0.0f);
        glVertex3f(a.x, a.y, 0.0f);
        glVertex3f(a.x, a.y, prismDepth);
        glVertex3f(b.x, b.y, prismDepth);
        glVertex3f(b.x, b.y, 0.0f);
    }
    glEnd();
    glPopMatrix();
}

void drawThingsImmediate()
{
    if (ball->body) {
        setMaterial(ballColour, ballShininess);
        const b2Vec2& p = ball->body->GetPosition();
        glPushMatrix();
        {
            glTranslatef(p.x, p.y, thingDepth);
            glutSolidSphere(ballDrawRadius, ballSlices, ballStacks);
        }
        glPopMatrix();
    }
    drawRoadBody(road->currentBody);
    drawRoadBody(road->previousBody);
    if (ramp && ramp->body)
        drawPrism(ramp->body, rampColour, rampShininess);
    if (obstacle && obstacle->body)
        drawPrism(obstacle->body, obstacleColour, obstacleShininess);
    if (bonus) {
        setMaterial(bonusColour, bonusShininess);
        glPushMatrix();
        {
            glTranslatef(bonus->position.x, bonus->position.y, thingDepth);
            glutSolidTorus(ringTube, ringRadius, ringSides, ringRings);
        }
        glPopMatrix();
    }
}

void drawBackdropImmediate()
{
    b2Vec2 p = ball->getPosition();
    // Scenery stands still within a stretch and jumps ahead at its end. If stretchLength were
    // 1000, x = 2300 would give 2000, and floor takes x = -50 to -1000 rather than 0.
    float stretchStart = std::floor(p.x / stretchLength) * stretchLength;

    teapotAngle += teapotSpin;
    setMaterial(sceneryYellow, sceneryShininess);
    glPushMatrix();
    {
        glTranslatef(stretchStart + teapotOffset, teapotY, sceneryZ);
        glRotatef(teapotAngle, 0.0f, 1.0f, 0.0f);
        glutSolidTeapot(teapotSize);
    }
    glPopMatrix();

    char text[signTextSize];
    formatSignText(p.x, score, timeLeft, text, sizeof text);
    glPushMatrix();
    {
        glTranslatef(stretchStart + signOffset, signY, sceneryZ);
        drawText(0.0f, 0.0f, 0.0f, signScale, sceneryYellow, text);
    }
    glPopMatrix();

    setMaterial(forestGreen, sceneryShininess);
    // The block of cones moves in whole steps of coneGrid, so the cones do not slide along with
    // the ball.
    float cell = std::floor(p.x / coneGrid) * coneGrid;
    for (float c = coneFirstColumn; c < coneColumnEnd; c += coneColumnSpacing) {
        for (float r = 0.0f; r < coneRowEnd; r += coneRowSpacing) {
            glPushMatrix();
            {
                glTranslatef(cell + c, groundY, coneFrontRowZ - r);
                glRotatef(90.0f, -1.0f, 0.0f, 0.0f);
                if (boostTimer > 0)
                    glutWireCone(coneRadius, coneHeight, coneSlices, coneStacks);
                else
                    glutSolidCone(coneRadius, coneHeight, coneSlices, coneStacks);
            }
            glPopMatrix();
        }
    }
}
}

void displayImmediate()
{
    b2Vec2 p = ball->getPosition();
    reshapeImmediate(windowWidth, windowHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Drawn before the camera is applied, while the model-view is the identity. The matrix must be
    // the identity again afterwards, because applyCamera builds on it.
    drawMenuOverlay();
    applyCamera(p);
    // OpenGL transforms a light's position by the model-view current when it is set, so lights
    // given in world coordinates must follow the camera.
    placeLights(p);
    if (rampMode && gameMode == Playing)
        drawRampMarker(p);
    drawGround(p);
    drawEarthFace(p);
    drawThingsImmediate();
    if (detailMode)
        drawBackdropImmediate();
    glutSwapBuffers();
}
