#include "immediate_frame.h"

#include "game/state.h"
#include "platform/glui.h"
#include "render/backdrop.h"
#include "render/frame.h"
#include "render/material.h"
#include "ui/menu.h"
#include "world/ball.h"
#include "world/bonus.h"
#include "world/obstacle.h"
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
constexpr float fieldOfViewTimesAspect = 90.0f;
constexpr float nearPlane = 5.0f;
constexpr float farPlane = 1400.0f;
constexpr float skyEasing = 0.01f;
constexpr float cameraEasing = 0.05f;
constexpr float skyColour[3] = {0.3f, 0.5f, 0.8f};

constexpr float groundY = -60.0f;
constexpr float groundHalfWidth = 1400.0f;
constexpr float plainGroundDepth = 1400.0f;
constexpr float tiledGroundDepth = 700.0f;
constexpr float tileStep = 0.01f;
constexpr float tileLoopEnd = 0.995f;
constexpr float earthBottom = -1400.0f;
constexpr float markerHeightAboveBall = 40.0f;
constexpr float markerDepth = 5.0f;
constexpr float rampLength = 15.0f;
constexpr float markerColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float groundColour[4] = {17.0f / 255.0f, 69.5f / 255.0f, 17.0f / 255.0f, 1.0f};
constexpr float earthColour[4] = {0.12f, 0.06f, 0.05f, 1.0f};
constexpr float flatShininess = 1.0f;

constexpr float radiansToDegrees = 180.0f / 3.1415927f;
constexpr float ballColour[4] = {0.2f, 0.2f, 1.0f, 1.0f};
constexpr float ballShininess = 10.0f;
constexpr float bonusColour[4] = {1.0f, 0.0f, 1.0f, 1.0f};
constexpr float bonusShininess = 50.0f;
constexpr float rampColour[4] = {1.0f, 0.6f, 0.4f, 1.0f};
constexpr float obstacleColour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr float blockShininess = 100.0f;
constexpr float prismDepth = 10.0f;
constexpr float thingDepth = 5.0f;

constexpr float roadDepth = 10.0f;
constexpr float edgeThickness = 3.0f;
constexpr float supportDrop = 10.0f;
constexpr float groundLevel = -60.0f;
constexpr float columnRadius = 5.0f;
constexpr float footSize = 10.0f;
constexpr float roadColour[4] = {0.3f, 0.3f, 0.3f, 1.0f};
constexpr float roadSpecular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float roadShininess = 100.0f;

constexpr float stretchLength = 4000.0f;
constexpr float teapotSpin = 0.4f;
constexpr float teapotOffset = 1500.0f;
constexpr float teapotY = 100.0f;
constexpr float teapotSize = 60.0f;
constexpr float signOffset = 1600.0f;
constexpr float signY = 70.0f;
constexpr float signScale = 0.5f;
constexpr float sceneryZ = -300.0f;
constexpr float coneGrid = 200.0f;
constexpr float firstColumn = -600.0f;
constexpr float columnEnd = 1600.0f;
constexpr float columnSpacing = 200.0f;
constexpr float rowEnd = 900.0f;
constexpr float rowSpacing = 300.0f;
constexpr float frontRowZ = -60.0f;
constexpr double coneRadius = 20.0;
constexpr double coneHeight = 60.0;
constexpr int coneSlices = 16;
constexpr int coneStacks = 16;
constexpr float yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
constexpr float forestGreen[4] = {34.0f / 255.0f, 139.0f / 255.0f, 34.0f / 255.0f, 1.0f};
constexpr float sceneryShininess = 10.0f;

struct Vec3 {
    float x, y, z;
};

Vec3 blend(const Vec3& a, const Vec3& b, float f)
{
    return {f * a.x + (1.0f - f) * b.x, f * a.y + (1.0f - f) * b.y, f * a.z + (1.0f - f) * b.z};
}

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
    gluPerspective(fieldOfViewTimesAspect / aspect, aspect, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void applyCamera(const b2Vec2& p)
{
    const Vec3 overviewEye{p.x + 90.0f, p.y + 40.0f, 180.0f};
    const Vec3 overviewCentre{p.x + 110.0f, p.y, 5.0f};
    const Vec3 chaseEye{p.x - 10.0f, p.y + 3.0f, 15.0f};
    const Vec3 chaseCentre{p.x, 0.98f * p.y + 3.0f, 13.0f};
    float target = chaseCamera ? 0.0f : 1.0f;
    cameraBlend = easeToward(cameraBlend, target, cameraEasing);
    float f = cameraBlend;
    Vec3 eye = blend(overviewEye, chaseEye, f);
    Vec3 centre = blend(overviewCentre, chaseCentre, f);
    gluLookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, 0.0, 1.0, 0.0);
}

void placeLights(const b2Vec2& p)
{
    if (bonus) {
        b2Vec2 b = bonus->getPosition();
        const float spot[4] = {b.x, b.y + 15.0f, 5.0f, 1.0f};
        glLightfv(GL_LIGHT2, GL_POSITION, spot);
    }
    const float sun[4] = {p.x + 50.0f, p.y + 200.0f, 10.0f, 1.0f};
    glLightfv(GL_LIGHT1, GL_POSITION, sun);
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
        const float width = 2.0f * groundHalfWidth;
        for (float u = 0.0f; u < tileLoopEnd; u += tileStep) {
            float x0 = p.x - groundHalfWidth + width * u;
            float x1 = p.x - groundHalfWidth + width * (u + tileStep);
            for (float v = 0.0f; v < tileLoopEnd; v += tileStep) {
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

void quad(float nx, float ny, float nz, const float v[4][3])
{
    glNormal3f(nx, ny, nz);
    for (int i = 0; i < 4; ++i)
        glVertex3f(v[i][0], v[i][1], v[i][2]);
}

void drawRoadBody(b2Body* body)
{
    if (!body)
        return;
    setMaterial(roadColour, roadSpecular, roadShininess);
    const b2Vec2& position = body->GetPosition();
    glPushMatrix();
    glTranslatef(position.x, position.y, 0.0f);
    glRotatef(body->GetAngle() * radiansToDegrees, 0.0f, 0.0f, 1.0f);
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const auto* edge = static_cast<const b2EdgeShape*>(f->GetShape());
        float ax = edge->m_vertex1.x, ay = edge->m_vertex1.y;
        float bx = edge->m_vertex2.x, by = edge->m_vertex2.y;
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
        float mx = ax + (bx - ax) / 3.0f;
        float my = ay + (by - ay) / 3.0f;
        float top = std::max(ay, my);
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
        if (top > groundLevel) {
            float f = bottom <= groundLevel ? bottom : groundLevel;
            glPushMatrix();
            glTranslatef(ax + columnRadius, f, roadDepth / 2.0f);
            glRotatef(90.0f, -1.0f, 0.0f, 0.0f);
            glutSolidCylinder(columnRadius, bottom - f, 8, 8);
            glPopMatrix();
            glPushMatrix();
            glTranslatef(ax + columnRadius, f - footSize / 2.0f, roadDepth / 2.0f);
            glutSolidCube(footSize);
            glPopMatrix();
        }
    }
    glPopMatrix();
}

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

void drawThingsImmediate()
{
    if (ball->body) {
        setMaterial(ballColour, ballShininess);
        const b2Vec2& p = ball->body->GetPosition();
        glPushMatrix();
        {
            glTranslatef(p.x, p.y, thingDepth);
            glutSolidSphere(2.0f, 32, 32);
        }
        glPopMatrix();
    }
    drawRoadBody(road->currentBody);
    drawRoadBody(road->previousBody);
    if (ramp && ramp->body)
        drawPrism(ramp->body, rampColour, blockShininess);
    if (obstacle && obstacle->body)
        drawPrism(obstacle->body, obstacleColour, blockShininess);
    if (bonus) {
        setMaterial(bonusColour, bonusShininess);
        glPushMatrix();
        {
            glTranslatef(bonus->position.x, bonus->position.y, thingDepth);
            glutSolidTorus(2.0, 4.0, 32, 32);
        }
        glPopMatrix();
    }
}

void drawBackdropImmediate()
{
    b2Vec2 p = ball->getPosition();
    float stretchStart = std::floor(p.x / stretchLength) * stretchLength;

    teapotAngle += teapotSpin;
    setMaterial(yellow, sceneryShininess);
    glPushMatrix();
    {
        glTranslatef(stretchStart + teapotOffset, teapotY, sceneryZ);
        glRotatef(teapotAngle, 0.0f, 1.0f, 0.0f);
        glutSolidTeapot(teapotSize);
    }
    glPopMatrix();

    char text[16];
    formatSignText(p.x, score, timeLeft, text, sizeof text);
    glPushMatrix();
    {
        glTranslatef(stretchStart + signOffset, signY, sceneryZ);
        drawText(0.0f, 0.0f, 0.0f, signScale, yellow, text);
    }
    glPopMatrix();

    setMaterial(forestGreen, sceneryShininess);
    float cell = std::floor(p.x / coneGrid) * coneGrid;
    for (float c = firstColumn; c < columnEnd; c += columnSpacing) {
        for (float r = 0.0f; r < rowEnd; r += rowSpacing) {
            glPushMatrix();
            {
                glTranslatef(cell + c, groundY, frontRowZ - r);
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
    glutSwapBuffers();
}
