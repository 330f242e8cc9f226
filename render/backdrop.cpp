/*
 * Draws the scenery behind the road around the ball's current x: a turning teapot, a sign and a
 * grid of cones. drawBackdrop finds the stretch the ball is in and places the teapot and the sign
 * from its start, then has the cones laid out around the ball. Teapot and cones are tested against
 * the shared scene view, which has to be set for the frame beforehand.
 */
#include "render/backdrop.h"

#include "game/state.h"
#include "render/ground.h"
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

constexpr double ticksPerSecond = 120.0;

// Rounds down rather than toward zero, so x = -1 lies in stretch -1 and not in stretch 0 with x =
// 1.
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
    // The column spacing equals the grid step, so moving on by a cell puts the columns onto places
    // already in the grid. At x = 450 the cell starts at 400 and 11 columns stand from -200 to
    // 1800, in rows at z = -60, -360 and -660.
    float cell = std::floor(ballX / coneGrid) * coneGrid;
    for (float c = coneFirstColumn; c < coneColumnEnd; c += coneColumnSpacing) {
        for (float r = 0.0f; r < coneRowEnd; r += coneRowSpacing) {
            const float x = cell + c, z = coneFrontRowZ - r;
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
    // Each stroke character moves the matrix on by its width; the pop undoes that along with the
    // placing and the scale.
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
    // A negative odd stretch leaves a remainder of -1, so the test is against 0, not 1. At x =
    // 4500 the stretch is 1 and shows the score; at x = 100 a timeLeft of 3000 shows 25.0.
    if (stretch % 2 != 0)
        std::snprintf(text, size, "%d", score);
    else
        std::snprintf(text, size, "%4.1f", timeLeft / ticksPerSecond);
}

void drawBackdrop()
{
    b2Vec2 p = ball->getPosition();
    float stretchStart = stretchNumber(p.x) * stretchLength;

    // Turned before the view test, so the teapot keeps spinning while it is out of the picture.
    if (!isPaused())
        teapotAngle += teapotSpin;
    // The teapot reaches less than twice its size from where it stands, however it turns.
    const float teapotX = stretchStart + teapotOffset, reach = 2.0f * teapotSize;
    const float teapotLo[3] = {teapotX - reach, teapotY - reach, sceneryZ - reach};
    const float teapotHi[3] = {teapotX + reach, teapotY + reach, sceneryZ + reach};
    if (!sceneView().excludes(teapotLo, teapotHi)) {
        setMaterial(sceneryYellow, sceneryShininess);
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
        drawText(0.0f, 0.0f, 0.0f, signScale, sceneryYellow, text);
    }
    glPopMatrix();

    drawCones(p.x);
}
