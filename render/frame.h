#pragma once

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
