// The floor a frame of the game is measured against: a full-screen window like the game's,
// paced like it (a tick due 16 ms after the last, 5 ms asleep in it, then the redraw) and
// shown the way the game shows its frames (on a software renderer at the start of the next
// one), that draws only a clear, or with --quad a clear and one lit quad over the whole
// window with the depth test on. Timed from outside like the game: the play benchmark runs it
// with the same preloaded library and the same keys.
#include "app/startup.h"
#include "platform/steady_timer.h"
#include "platform/system.h"
#include "render/presentation.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cstring>

namespace {
constexpr unsigned int firstTimerMillis = 1;
constexpr unsigned int timerMillis = 16;
constexpr int timerSleepMillis = 5;
constexpr int idleSleepMillis = 1;

// The game's projection at 16:9, and a quad far wider than the view at its distance.
constexpr double fieldOfView = 45.0;
constexpr double aspect = 16.0 / 9.0;
constexpr double nearPlane = 5.0;
constexpr double farPlane = 1400.0;
constexpr float quadDistance = 50.0f;
constexpr float quadHalfSize = 200.0f;
constexpr float quadColour[4] = {17.0f / 255.0f, 69.5f / 255.0f, 17.0f / 255.0f, 1.0f};
constexpr float lightPosition[4] = {30.0f, 60.0f, 0.0f, 1.0f};

bool drawQuad = false;

void floorTimer(int value);

void tick()
{
    glutSetWindow(windowId);
    setNextTick(timerMillis, floorTimer);
    sleepMillis(timerSleepMillis);
    glutPostRedisplay();
}

void floorTimer(int value)
{
    if (timerCall(value) == TimerCall::Due)
        tick();
}

void floorIdle()
{
    const bool ticked = tickOverdue();
    if (ticked)
        tick();
    armWakeUp();
    if (!ticked)
        sleepMillis(idleSleepMillis);
}

void reshape(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fieldOfView, aspect, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void display()
{
    showWaitingFrame();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (drawQuad) {
        glLoadIdentity();
        glLightfv(GL_LIGHT1, GL_POSITION, lightPosition);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, quadColour);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, quadColour);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, quadColour);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 1.0f);
        glBegin(GL_QUADS);
        glNormal3f(0.0f, 0.0f, 1.0f);
        glVertex3f(-quadHalfSize, -quadHalfSize, -quadDistance);
        glVertex3f(quadHalfSize, -quadHalfSize, -quadDistance);
        glVertex3f(quadHalfSize, quadHalfSize, -quadDistance);
        glVertex3f(-quadHalfSize, quadHalfSize, -quadDistance);
        glEnd();
    }
    finishFrame();
}
}

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    for (int i = 1; i < argc; ++i)
        drawQuad = drawQuad || std::strcmp(argv[i], "--quad") == 0;
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    windowId = glutCreateWindow("");
    setUpGlState();
    glClearColor(0.3f, 0.5f, 0.8f, 1.0f);
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutIdleFunc(floorIdle);
    glutFullScreen();
    setNextTick(firstTimerMillis, floorTimer);
    armWakeUp();
    glutMainLoop();
    return 0;
}
