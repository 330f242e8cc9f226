#include "app/startup.h"

#include "app/window_mode.h"
#include "audio/sound.h"
#include "game/simulation.h"
#include "game/state.h"
#include "platform/display_watch.h"
#include "platform/glui.h"
#include "platform/steady_timer.h"
#include "platform/system.h"
#include "platform/window_identity.h"
#include "render/frame.h"
#include "render/still_picture.h"
#include "ui/highscores.h"
#include "ui/input.h"
#include "ui/pad_input.h"
#include "ui/score_saver.h"

#include <GL/freeglut.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

int windowId = 0;

namespace {
constexpr unsigned int firstTimerMillis = 1;
constexpr unsigned int timerMillis = 16;
constexpr int timerSleepMillis = 5;
constexpr int idleSleepMillis = 1;

constexpr float white[4] = {0.9f, 0.9f, 0.9f, 1.0f};
constexpr float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float globalAmbient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
constexpr float spotDown[3] = {0.0f, -1.0f, 0.0f};
constexpr float spotCutoff = 60.0f;
constexpr float spotAttenuation = 0.02f;

void setUpLights()
{
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, globalAmbient);

    glLightfv(GL_LIGHT1, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT1, GL_SPECULAR, specular);
    glEnable(GL_LIGHT1);

    // The spot direction is given with the model-view matrix still the identity, so it
    // stays fixed relative to the viewer. The bonus switches this light on and off.
    glLightfv(GL_LIGHT2, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT2, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT2, GL_SPOT_DIRECTION, spotDown);
    glLightf(GL_LIGHT2, GL_LINEAR_ATTENUATION, spotAttenuation);
    glLightf(GL_LIGHT2, GL_SPOT_CUTOFF, spotCutoff);
}
}

void setUpGlState()
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHTING);
    setUpLights();
}

namespace {
void tick()
{
    // A pad's presses of this tick come before its step, as keys pressed since the last one do.
    pollPadInput();
    // A save that waited for another game's is shown once it is done.
    if (finishSave())
        pictureChanged();
    advanceSimulation();
    glutSetWindow(windowId);
    // Due 16 ms after the step, so a slow step lengthens the period instead of piling up
    // ticks; the toolkit's timer for it is armed once its timer pass is over (onIdle).
    setNextTick(timerMillis, onTimer);
    // A still picture on the screen is drawn again only when it changes; the keys and the
    // pad are read at every tick all the same.
    if (!frameDue())
        return;
    sleepMillis(timerSleepMillis);
    glutPostRedisplay();
}

// A new size changes every picture, a still one too; freeglut draws after it by itself.
void onReshape(int width, int height)
{
    reshape(width, height);
    pictureChanged();
}
}

void startTicks()
{
    setNextTick(firstTimerMillis, onTimer);
    armWakeUp();
}

void onTimer(int value)
{
    // A call that the moved wall clock brought early, or one for an arming given up, ticks not.
    if (timerCall(value) == TimerCall::Due)
        tick();
}

void onIdle()
{
    // A run the player turned away from waits for them; it never goes on by itself.
    if (checkWindow())
        pauseRun();
    // The wall clock went back and holds freeglut's timer up: the tick is taken from here.
    const bool ticked = tickOverdue();
    if (ticked)
        tick();
    armWakeUp();
    // After freeglut's work of the pass, before that of the next.
    glutSetWindow(windowId);
    settleWindow();
    if (!ticked)
        sleepMillis(idleSleepMillis);
}

int startGame(int argc, char** argv)
{
    std::srand(static_cast<std::uint32_t>(std::time(nullptr)));
    detachConsole();
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    sizeWindowToOpen();
    windowId = glutCreateWindow("");
    // At once: the window is on the screen already, and whatever happens to it from here
    // ends the game the way the watcher ends it.
    watchWindow();
    identifyWindow();
    initSound();
    startPadInput();

    setUpGlState();

    glutDisplayFunc(display);
    glutIdleFunc(onIdle);
    GLUI_Master.set_glutReshapeFunc(onReshape);
    GLUI_Master.set_glutKeyboardFunc(handleKey);
    GLUI_Master.set_glutSpecialFunc(handleSpecialKey);
    startFullScreen();
    startTicks();

    createWorld();
    newRun();
    loadHighScores();
    // Escape, Quit and a closed window wait for the table the player confirmed.
    keepConfirmedScoresAtExit();
    enterTitleMenu();
    startMusic();

    glutMainLoop();
    return 0;
}
