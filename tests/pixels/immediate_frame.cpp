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
#include <vector>

void drawLitTiles(const b2Vec2& p)
{
    // The corners from the same float sums as the tiles' own, in one array, the quads sent
    // as its indices, as display() sends the tiles it has OpenGL light. Sent through
    // immediate mode's buffer, a corner on a spot's edge is lit on one side of it or the
    // other by where in that buffer it lands, and so by what earlier frames drew; and
    // llvmpipe cuts a quad of glDrawArrays along its other diagonal, which shows where a
    // tile's corners straddle a spot's edge.
    static std::vector<float> corners;
    static std::vector<GLuint> order;
    corners.clear();
    order.clear();
    const float width = 2.0f * groundHalfWidth;
    for (float u = 0.0f; u < tileLoopEnd; u += tileStep) {
        const float x0 = p.x - groundHalfWidth + width * u;
        const float x1 = p.x - groundHalfWidth + width * (u + tileStep);
        for (float v = 0.0f; v < tileLoopEnd; v += tileStep) {
            const float z0 = tiledGroundDepth * v - tiledGroundDepth;
            const float z1 = tiledGroundDepth * (v + tileStep) - tiledGroundDepth;
            const float quad[12] = {x0, groundY, z0, x0, groundY, z1, x1, groundY, z1, x1, groundY, z0};
            for (int k = 0; k < 4; ++k)
                order.push_back(static_cast<GLuint>(corners.size() / 3 + k));
            corners.insert(corners.end(), quad, quad + 12);
        }
    }
    setMaterial(groundColour, flatShininess);
    glNormal3f(0.0f, 1.0f, 0.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, corners.data());
    glDrawElements(GL_QUADS, static_cast<GLsizei>(order.size()), GL_UNSIGNED_INT, order.data());
    glDisableClientState(GL_VERTEX_ARRAY);
}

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
    if (detailMode) {
        drawLitTiles(p);
        return;
    }
    setMaterial(groundColour, flatShininess);
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 1.0f, 0.0f);
    glVertex3f(p.x + groundHalfWidth, groundY, -plainGroundDepth);
    glVertex3f(p.x + groundHalfWidth, groundY, 0.0f);
    glVertex3f(p.x - groundHalfWidth, groundY, 0.0f);
    glVertex3f(p.x - groundHalfWidth, groundY, -plainGroundDepth);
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

namespace {
// The frame from the state as it stands, into the buffers as they are.
void drawImmediate(bool clear, float pullForward)
{
    b2Vec2 p = ball->getPosition();
    reshapeImmediate(windowWidth, windowHeight);
    if (clear)
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (pullForward != 0.0f) {
        // Window depth z comes from (z_ndc + 1) / 2: moving clip z by -2 m w moves every
        // fragment of every primitive, lines too, m nearer.
        glMatrixMode(GL_PROJECTION);
        GLfloat projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -2.0f * pullForward);
        glMultMatrixf(projection);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    drawMenuOverlay();
    applyCamera(p);
    placeLights(p);
    if (rampMode && gameMode == Playing)
        drawRampMarker(p);
    drawGround(p);
    drawEarthFace(p);
    drawThingsImmediate();
    if (detailMode)
        drawBackdropImmediate();
}
}

void displayImmediate()
{
    drawImmediate(true, 0.0f);
    glutSwapBuffers();
}

void countSurfacesAtTheFront(float margin)
{
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT);
    // Every fragment in one colour, whatever its primitive's colour or lighting: a texture
    // of one texel that replaces it, added up by blending.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char one[4] = {1, 1, 1, 255};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, one);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    // Nothing written to the depth: each fragment is tested against the nearest one.
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawImmediate(false, margin);
    glFinish();
    glPopAttrib();
    glDeleteTextures(1, &texture);
}
