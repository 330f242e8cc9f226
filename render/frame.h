#pragma once
#include <box2d/b2_math.h>

// The projection: the vertical field of view is this over the clamped aspect.
inline constexpr float fieldOfViewTimesAspect = 90.0f;
inline constexpr float nearPlane = 5.0f;
inline constexpr float farPlane = 1400.0f;
// Fractions of the way to their targets that the sky and the camera move in a frame.
inline constexpr float skyEasing = 0.01f;
inline constexpr float cameraEasing = 0.05f;
// The clear colour at full brightness.
inline constexpr float skyColour[3] = {0.3f, 0.5f, 0.8f};

// The aim marker: a white wedge above the ball where the next ramp goes, in its shape.
inline constexpr float markerHeightAboveBall = 40.0f;
inline constexpr float markerDepth = 5.0f;
inline constexpr float markerColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

extern float skyBrightness;
// Weight of the overview pose against the chase pose.
extern float cameraBlend;
extern bool chaseCamera;
extern bool detailMode;
extern int windowWidth;
extern int windowHeight;

// One frame. On a software renderer it is shown at the start of the next call, so that its
// rasterising overlaps the timer's sleep (render/presentation.h); a still picture's frame,
// which no next call follows soon, is shown at once (render/still_picture.h).
void display();
void reshape(int width, int height);
void drawThings();

// The width-to-height ratio the picture is drawn with: kept within 1.2 to 2.0.
float clampAspect(float aspect);
// The sky's brightness target with this many obstacles cleared.
float skyTarget(int cleared);
// One frame's easing: a fixed fraction of the way from value to target.
float easeToward(float value, float target, float fraction);

// Where the camera stands and what it looks at with the ball at p, blend of the way from the
// chase pose (0) to the overview (1).
struct CameraPose {
    float eye[3];
    float centre[3];
};
CameraPose cameraPose(const b2Vec2& p, float blend);
// Puts the sun above the ball at p and, while there is a bonus, its spot above the ring.
void placeLights(const b2Vec2& p);
