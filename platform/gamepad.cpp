#include "platform/gamepad.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

struct OpenPad {
    SDL_GameController* controller;
    SDL_JoystickID id;
};

bool started = false;
std::vector<OpenPad> pads;

constexpr SDL_GameControllerButton sdlButtons[padButtonCount] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};

// The joystick and controller events, all of them and nothing else (audio's are 0x1100).
constexpr Uint32 firstPadEvent = SDL_JOYAXISMOTION;
constexpr Uint32 lastPadEvent = SDL_JOYAXISMOTION + 0xff;
constexpr int eventBatch = 16;

// The pads are read as they stand at each poll, so the queue is spared their motion and
// button events; only the device events (which SDL builds the controller ones from) go in.
constexpr Uint32 unqueuedEvents[] = {
    SDL_JOYAXISMOTION,
    SDL_JOYBALLMOTION,
    SDL_JOYHATMOTION,
    SDL_JOYBUTTONDOWN,
    SDL_JOYBUTTONUP,
    SDL_JOYBATTERYUPDATED,
    SDL_CONTROLLERAXISMOTION,
    SDL_CONTROLLERBUTTONDOWN,
    SDL_CONTROLLERBUTTONUP,
    SDL_CONTROLLERTOUCHPADDOWN,
    SDL_CONTROLLERTOUCHPADMOTION,
    SDL_CONTROLLERTOUCHPADUP,
    SDL_CONTROLLERSENSORUPDATE,
};

bool isOpen(SDL_JoystickID id)
{
    return std::any_of(pads.begin(), pads.end(), [id](const OpenPad& pad) { return pad.id == id; });
}

// Device indexes shift as pads come and go, so every one is looked at, not the event's.
void openNewPads()
{
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (!SDL_IsGameController(index))
            continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        if (id < 0 || isOpen(id))
            continue;
        if (SDL_GameController* controller = SDL_GameControllerOpen(index))
            pads.push_back({controller, id});
    }
}

// True if the pad was open.
bool closePad(SDL_JoystickID id)
{
    auto pad = std::find_if(pads.begin(), pads.end(), [id](const OpenPad& p) { return p.id == id; });
    if (pad == pads.end())
        return false;
    SDL_GameControllerClose(pad->controller);
    pads.erase(pad);
    return true;
}

int furthestOut(int a, int b)
{
    return std::abs(b) > std::abs(a) ? b : a;
}

}

bool startGamepads()
{
    if (started)
        return true;
    // Ctrl+C and closing the window belong to freeglut, not to SDL's event queue.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return false;
    started = true;
    for (Uint32 type : unqueuedEvents)
        SDL_EventState(type, SDL_IGNORE);
    // Pads there at start are announced in the queue too; the first poll finds them open.
    openNewPads();
    return true;
}

PadState pollGamepads()
{
    PadState state;
    if (!started)
        return state;
    // Finds pads plugged in or out and reads those open; SDL's event pump is never run,
    // so nothing else of SDL's (audio's device events) is touched.
    SDL_GameControllerUpdate();
    SDL_Event events[eventBatch];
    bool added = false;
    int n;
    while ((n = SDL_PeepEvents(events, eventBatch, SDL_GETEVENT, firstPadEvent, lastPadEvent)) > 0) {
        for (int i = 0; i < n; ++i) {
            if (events[i].type == SDL_CONTROLLERDEVICEADDED)
                added = true;
            else if (events[i].type == SDL_CONTROLLERDEVICEREMOVED)
                state.unplugged |= closePad(events[i].cdevice.which);
        }
    }
    // A pad whose event was lost (the queue full) goes all the same.
    for (std::size_t i = 0; i < pads.size();) {
        if (!SDL_GameControllerGetAttached(pads[i].controller))
            state.unplugged |= closePad(pads[i].id);
        else
            ++i;
    }
    if (added)
        openNewPads();

    for (const OpenPad& pad : pads) {
        for (int b = 0; b < padButtonCount; ++b)
            state.held[b] |= SDL_GameControllerGetButton(pad.controller, sdlButtons[b]) != 0;
        state.stickX = furthestOut(state.stickX, SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTX));
        state.stickY = furthestOut(state.stickY, SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTY));
    }
    return state;
}

int openGamepadCount()
{
    return static_cast<int>(pads.size());
}
