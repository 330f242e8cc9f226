/*
 * Builds each frame from the ball's position. display() shows the frame held back earlier, has
 * reshape() set the viewport, projection and sky colour, then sets the camera, places the lights
 * and draws the ground, the game's objects and, in detail mode, the scenery. The steps share
 * state: reshape() leaves the field of view and aspect that applyCamera() turns into the view
 * volume for culling, and the sky and the camera blend ease a little further in each frame that
 * isn't paused.
 */
#include "render/frame.h"

#include "game/state.h"
#include "platform/glui.h"
#include "render/backdrop.h"
#include "render/ground.h"
#include "render/material.h"
#include "render/presentation.h"
#include "render/still_picture.h"
#include "render/tiled_ground.h"
#include "render/view_volume.h"
#include "ui/menu.h"
#include "world/ball.h"
#include "world/bonus.h"
#include "world/obstacle.h"
#include "world/ramp.h"
#include "world/road.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

float skyBrightness = 1.0f;
float cameraBlend = 1.0f;
bool chaseCamera = false;
bool detailMode = true;
int windowWidth = 0;
int windowHeight = 0;

namespace {
constexpr float minAspect = 1.2f;
constexpr float maxAspect = 2.0f;
constexpr int darkestAfter = 20;         // obstacles cleared until the sky's target is black

// The projection reshape set last, for the frame's view volume.
float fieldOfView = fieldOfViewTimesAspect / maxAspect;
float projectionAspect = maxAspect;

// Sets the camera and returns the view it gives.
ViewVolume applyCamera(const b2Vec2& p)
{
    float target = chaseCamera ? 0.0f : 1.0f;
    // A paused run stands still, the camera too.
    if (!isPaused())
        cameraBlend = easeToward(cameraBlend, target, cameraEasing);
    const CameraPose pose = cameraPose(p, cameraBlend);
    const float* eye = pose.eye;
    const float* centre = pose.centre;
    // gluLookAt multiplies onto the current matrix, so the modelview matrix must still be the
    // identity display() loaded.
    gluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], 0.0, 1.0, 0.0);

    // The volume is built from the same pose and projection as OpenGL's matrices; if they
    // differed, things in the picture could be culled.
    const double from[3] = {eye[0], eye[1], eye[2]};
    const double to[3] = {centre[0], centre[1], centre[2]};
    const double up[3] = {0.0, 1.0, 0.0};
    return ViewVolume::perspective(fieldOfView, projectionAspect, nearPlane, farPlane, from, to, up);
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

void drawGround(const b2Vec2& p, const ViewVolume& view)
{
    setMaterial(groundColour, flatShininess);
    if (detailMode) {
        drawTiledGround(p.x, groundY, groundHalfWidth, tiledGroundDepth, view);
        return;
    }
    // Fixed-function lighting is worked out at the vertices, so this one quad takes its light from
    // its four far corners alone.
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
}

// Both poses move with the ball, and blend mixes them coordinate by coordinate. With p = (100, 50)
// and blend 0.5 the eye is halfway between (190, 90, 180) and (90, 53, 15), at (140, 71.5, 97.5).
// The factor 0.98 makes the chase view look further down the higher the ball is.
CameraPose cameraPose(const b2Vec2& p, float blend)
{
    const float overviewEye[3] = {p.x + 90.0f, p.y + 40.0f, 180.0f};
    const float overviewCentre[3] = {p.x + 110.0f, p.y, 5.0f};
    const float chaseEye[3] = {p.x - 10.0f, p.y + 3.0f, 15.0f};
    const float chaseCentre[3] = {p.x, 0.98f * p.y + 3.0f, 13.0f};
    CameraPose pose;
    for (int i = 0; i < 3; ++i) {
        pose.eye[i] = blend * overviewEye[i] + (1.0f - blend) * chaseEye[i];
        pose.centre[i] = blend * overviewCentre[i] + (1.0f - blend) * chaseCentre[i];
    }
    return pose;
}

// OpenGL transforms a light's position by the modelview matrix at the time of the call, so the
// camera has to be set first. Without a bonus, GL_LIGHT2 keeps its last position.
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

float clampAspect(float aspect)
{
    if (aspect < minAspect)
        return minAspect;
    if (aspect > maxAspect)
        return maxAspect;
    return aspect;
}

// Falls evenly with each obstacle: 5 cleared give 15 / 20 = 0.75, and 20 or more give 0.
float skyTarget(int cleared)
{
    if (cleared < darkestAfter)
        return static_cast<float>(darkestAfter - cleared) / static_cast<float>(darkestAfter);
    return 0.0f;
}

// The step shrinks as the gap does: from 1 toward 0 at 0.05 the values run 1, 0.95, 0.9025,
// nearing the target without overshooting.
float easeToward(float value, float target, float fraction)
{
    return value + (target - value) * fraction;
}

void reshape(int width, int height)
{
    windowWidth = width;
    windowHeight = height;
    int x, y, w, h;
    GLUI_Master.get_viewport_area(&x, &y, &w, &h);
    glViewport(x, y, w, h);
    float aspect = clampAspect(static_cast<float>(w) / static_cast<float>(h));

    if (!isPaused())
        skyBrightness = easeToward(skyBrightness, skyTarget(obstaclesCleared), skyEasing);
    float b = skyBrightness;
    glClearColor(skyColour[0] * b, skyColour[1] * b, skyColour[2] * b, 1.0f);

    // A wider picture gets a smaller vertical angle: 75 degrees at an aspect of 1.2, 45 at 2.0.
    // Beyond those limits the viewport still fills its area, so the picture is stretched.
    fieldOfView = fieldOfViewTimesAspect / aspect;
    projectionAspect = aspect;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fieldOfView, aspect, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The ball and the road must exist whenever a frame is drawn; the other three may be null.
void drawThings()
{
    ball->draw();
    road->draw();
    if (ramp)
        ramp->draw();
    if (obstacle)
        obstacle->draw();
    if (bonus)
        bonus->draw();
}

void display()
{
    showWaitingFrame();
    b2Vec2 p = ball->getPosition();
    // Comes before glClear, which uses the sky colour set here, and before applyCamera, which
    // reads the projection.
    reshape(windowWidth, windowHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    drawMenuOverlay();
    const ViewVolume view = applyCamera(p);
    setSceneView(view);
    placeLights(p);
    if (rampMode && gameMode == Playing)
        drawRampMarker(p);
    drawGround(p, view);
    drawEarthFace(p);
    // The frame goes to the rasteriser in one part: a flush in the middle would cost its
    // threads a second pass over every tile the parts share, more than the overlap gains.
    drawThings();
    if (detailMode)
        drawBackdrop();
    // The volume belongs to this frame's camera, so it is not left in force for drawing done
    // outside the frame.
    setSceneView(ViewVolume::everything());
    // A still picture is drawn once: it goes to the screen now, not with a next frame.
    const bool still = pictureStandsStill();
    if (still)
        finishLastFrame();
    else
        finishFrame();
    pictureDrawn(still);
}
