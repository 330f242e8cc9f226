#include "render/backdrop.h"

#include "game/state.h"
#include "render/material.h"
#include "render/solid_list.h"
#include "render/view_volume.h"
#include "world/ball.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstdio>

float teapotAngle = 0.0f;

namespace {
constexpr float textLineWidth = 2.0f;

// Teapot and sign stand once in every stretch of road.
constexpr float stretchLength = 4000.0f;
constexpr float teapotSpin = 0.4f;  // degrees per frame: one turn in 900 frames
constexpr float teapotOffset = 1500.0f;
constexpr float teapotY = 100.0f;
constexpr float teapotSize = 60.0f;
constexpr float signOffset = 1600.0f;
constexpr float signY = 70.0f;
constexpr float signScale = 0.5f;
constexpr float sceneryZ = -300.0f;
constexpr double ticksPerSecond = 120.0;
constexpr std::size_t signTextSize = 16;

// Cones stand on a grid fixed to the world, recycled a column at a time as the ball moves.
constexpr float coneGrid = 200.0f;
constexpr float firstColumn = -600.0f;
constexpr float columnEnd = 1600.0f;
constexpr float columnSpacing = 200.0f;
constexpr float rowEnd = 900.0f;
constexpr float rowSpacing = 300.0f;
constexpr float groundY = -60.0f;
constexpr float frontRowZ = -60.0f;
constexpr double coneRadius = 20.0;
constexpr double coneHeight = 60.0;
constexpr int coneSlices = 16;
constexpr int coneStacks = 16;

constexpr float yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
constexpr float forestGreen[4] = {34.0f / 255.0f, 139.0f / 255.0f, 34.0f / 255.0f, 1.0f};
constexpr float sceneryShininess = 10.0f;

float stretchNumber(float x)
{
    return std::floor(x / stretchLength);
}

void drawSolidCone()
{
    glutSolidCone(coneRadius, coneHeight, coneSlices, coneStacks);
}

void drawWireCone()
{
    glutWireCone(coneRadius, coneHeight, coneSlices, coneStacks);
}

void drawTeapot()
{
    glutSolidTeapot(teapotSize);
}

// The teapot is hollow (its spout and rim open), so both of its faces show.
SolidList teapot(drawTeapot);
SolidList solidCone(drawSolidCone, SolidList::Faces::FrontOnly);
SolidList wireCone(drawWireCone);

void drawCones(float ballX)
{
    setMaterial(forestGreen, sceneryShininess);
    const ViewVolume& view = sceneView();
    float cell = std::floor(ballX / coneGrid) * coneGrid;
    for (float c = firstColumn; c < columnEnd; c += columnSpacing) {
        for (float r = 0.0f; r < rowEnd; r += rowSpacing) {
            const float x = cell + c, z = frontRowZ - r;
            // Most cones stand behind the camera or beside the picture.
            const float radius = static_cast<float>(coneRadius);
            const float lo[3] = {x - radius, groundY, z - radius};
            const float hi[3] = {x + radius, groundY + static_cast<float>(coneHeight), z + radius};
            if (view.excludes(lo, hi))
                continue;
            glPushMatrix();
            {
                glTranslatef(x, groundY, z);
                // The cone's axis from +z to +y: upright, its tip at y = 0.
                glRotatef(90.0f, -1.0f, 0.0f, 0.0f);
                if (boostTimer > 0)
                    wireCone.draw();
                else
                    solidCone.draw();
            }
            glPopMatrix();
        }
    }
}
}

void drawText(float x, float y, float z, float scale, const float* colour, const char* text)
{
    glDisable(GL_LIGHTING);
    glColor3fv(colour);
    glLineWidth(textLineWidth);
    glPushMatrix();
    {
        glTranslatef(x, y, z);
        glScalef(scale, scale, scale);
        glutStrokeString(GLUT_STROKE_ROMAN, reinterpret_cast<const unsigned char*>(text));
    }
    glPopMatrix();
    glEnable(GL_LIGHTING);
}

void formatSignText(float x, std::int32_t score, std::int32_t timeLeft, char* text, std::size_t size)
{
    auto stretch = static_cast<std::int64_t>(stretchNumber(x));
    if (stretch % 2 != 0)
        std::snprintf(text, size, "%d", score);
    else
        std::snprintf(text, size, "%4.1f", timeLeft / ticksPerSecond);
}

void drawBackdrop()
{
    b2Vec2 p = ball->getPosition();
    float stretchStart = stretchNumber(p.x) * stretchLength;

    if (!isPaused())
        teapotAngle += teapotSpin;
    // The teapot reaches less than twice its size from where it stands, however it turns.
    const float teapotX = stretchStart + teapotOffset, reach = 2.0f * teapotSize;
    const float teapotLo[3] = {teapotX - reach, teapotY - reach, sceneryZ - reach};
    const float teapotHi[3] = {teapotX + reach, teapotY + reach, sceneryZ + reach};
    if (!sceneView().excludes(teapotLo, teapotHi)) {
        setMaterial(yellow, sceneryShininess);
        glPushMatrix();
        {
            glTranslatef(teapotX, teapotY, sceneryZ);
            glRotatef(teapotAngle, 0.0f, 1.0f, 0.0f);
            teapot.draw();
        }
        glPopMatrix();
    }

    char text[signTextSize];
    formatSignText(p.x, score, timeLeft, text, sizeof text);
    glPushMatrix();
    {
        glTranslatef(stretchStart + signOffset, signY, sceneryZ);
        drawText(0.0f, 0.0f, 0.0f, signScale, yellow, text);
    }
    glPopMatrix();

    drawCones(p.x);
}
