// Preloaded into the real game by the pad tests: plugs SDL's virtual game controller into
// the game's own SDL and works it from a script, a step each time the game polls its pads
// (SDL_GameControllerUpdate), so that no press falls between two polls however slow the
// game runs.
//
// LOFTLINE_PAD_SCRIPT names a file the test appends words to, separated by blanks:
//   plug, unplug                  the pad comes, or goes
//   plug-joystick                 instead of the pad, a joystick SDL has no mapping for, of
//                                 8 buttons and 2 axes, vendor 0x1209, product 0x0001, named
//                                 "Loftline test stick"
//   button-N                      the joystick's button N, down for one poll and up for the next
//   a b x y back guide start      a button, down for one poll and up for the next
//   up down left right            the same for the D-pad
//   stick-up stick-down stick-left stick-right   the left stick pushed all the way, then back
//   start+up                      any of those joined by '+': all pressed at the same poll
// LOFTLINE_PAD_DONE names a file that gets a byte for every word carried out: '.' done,
// '!' failed (no pad to press, or SDL refused), '?' not a word of the script.
// LOFTLINE_PAD_PLUGGED=1 plugs the pad in as SDL's game controllers come up, before the
// game looks for pads: a pad there from the start.
#define _GNU_SOURCE
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef void (*Update)(void);
typedef int (*InitSubSystem)(Uint32);

enum { wordSize = 32 };

static int script = -2;  // -2 for not opened yet
static int done = -1;
static SDL_Joystick* pad;
static SDL_JoystickID padId = -1;

// The presses under way, let go at the next poll.
enum { mostHeld = 8 };
static int heldButtons[mostHeld];
static int heldAxes[mostHeld];
static int buttonsHeld, axesHeld;

static char pending[4096];
static size_t pendingLength;

static void report(char result)
{
    if (done >= 0 && write(done, &result, 1) != 1)
        return;
}

static void openFiles(void)
{
    const char* path = getenv("LOFTLINE_PAD_SCRIPT");
    script = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    const char* donePath = getenv("LOFTLINE_PAD_DONE");
    if (donePath)
        done = open(donePath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

// The next whole word of the script, if the test has written one.
static int nextWord(char* word)
{
    for (;;) {
        size_t start = 0;
        while (start < pendingLength && (pending[start] == ' ' || pending[start] == '\n'))
            ++start;
        memmove(pending, pending + start, pendingLength - start);
        pendingLength -= start;
        start = 0;
        size_t end = 0;
        while (end < pendingLength && pending[end] != ' ' && pending[end] != '\n')
            ++end;
        if (end < pendingLength) {
            size_t length = end - start < wordSize - 1 ? end - start : wordSize - 1;
            memcpy(word, pending + start, length);
            word[length] = '\0';
            memmove(pending, pending + end, pendingLength - end);
            pendingLength -= end;
            return 1;
        }
        if (script < 0 || pendingLength == sizeof pending)
            return 0;
        ssize_t n = read(script, pending + pendingLength, sizeof pending - pendingLength);
        if (n <= 0)
            return 0;
        pendingLength += (size_t)n;
    }
}

static void plug(int controller)
{
    if (pad) {
        report('!');
        return;
    }
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    if (controller) {
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    } else {
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = 2;
        desc.nbuttons = 8;
        desc.vendor_id = 0x1209;
        desc.product_id = 0x0001;
        desc.name = "Loftline test stick";
    }
    int index = SDL_JoystickAttachVirtualEx(&desc);
    pad = index >= 0 ? SDL_JoystickOpen(index) : NULL;
    padId = pad ? SDL_JoystickInstanceID(pad) : -1;
    report(pad ? '.' : '!');
}

static void unplug(void)
{
    if (!pad) {
        report('!');
        return;
    }
    SDL_JoystickClose(pad);
    pad = NULL;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == padId)
            SDL_JoystickDetachVirtual(i);
    report('.');
}

struct Named {
    const char* word;
    int button;  // or -1
    int axis;
    int value;
};

static const struct Named controls[] = {
    {"a", SDL_CONTROLLER_BUTTON_A, -1, 0},
    {"b", SDL_CONTROLLER_BUTTON_B, -1, 0},
    {"x", SDL_CONTROLLER_BUTTON_X, -1, 0},
    {"y", SDL_CONTROLLER_BUTTON_Y, -1, 0},
    {"back", SDL_CONTROLLER_BUTTON_BACK, -1, 0},
    {"guide", SDL_CONTROLLER_BUTTON_GUIDE, -1, 0},
    {"start", SDL_CONTROLLER_BUTTON_START, -1, 0},
    {"up", SDL_CONTROLLER_BUTTON_DPAD_UP, -1, 0},
    {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, -1, 0},
    {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, 0},
    {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, -1, 0},
    {"stick-up", -1, SDL_CONTROLLER_AXIS_LEFTY, -32768},
    {"stick-down", -1, SDL_CONTROLLER_AXIS_LEFTY, 32767},
    {"stick-left", -1, SDL_CONTROLLER_AXIS_LEFTX, -32768},
    {"stick-right", -1, SDL_CONTROLLER_AXIS_LEFTX, 32767},
};

static void holdButton(int button)
{
    if (buttonsHeld < mostHeld)
        heldButtons[buttonsHeld++] = button;
}

// One control pressed: '.' if done, else what to report.
static char pressOne(const char* word)
{
    int raw;
    char rest;
    if (sscanf(word, "button-%d%c", &raw, &rest) == 1) {
        if (!pad || SDL_JoystickSetVirtualButton(pad, raw, SDL_PRESSED) != 0)
            return '!';
        holdButton(raw);
        return '.';
    }
    for (size_t i = 0; i < sizeof controls / sizeof controls[0]; ++i) {
        const struct Named* c = &controls[i];
        if (strcmp(word, c->word) != 0)
            continue;
        if (!pad)
            return '!';
        if (c->button >= 0) {
            if (SDL_JoystickSetVirtualButton(pad, c->button, SDL_PRESSED) != 0)
                return '!';
            holdButton(c->button);
        } else {
            if (SDL_JoystickSetVirtualAxis(pad, c->axis, (Sint16)c->value) != 0)
                return '!';
            if (axesHeld < mostHeld)
                heldAxes[axesHeld++] = c->axis;
        }
        return '.';
    }
    return '?';
}

// A word of one control or several joined by '+', all pressed now; reported once let go, or
// now if any failed.
static void press(char* word)
{
    char result = '.';
    for (char* part = strtok(word, "+"); part; part = strtok(NULL, "+")) {
        const char one = pressOne(part);
        if (result == '.')
            result = one;
    }
    if (result != '.') {
        for (int i = 0; i < buttonsHeld; ++i)
            SDL_JoystickSetVirtualButton(pad, heldButtons[i], SDL_RELEASED);
        for (int i = 0; i < axesHeld; ++i)
            SDL_JoystickSetVirtualAxis(pad, heldAxes[i], 0);
        buttonsHeld = axesHeld = 0;
        report(result);
    }
}

// One step of the script: let go of the press under way (the game then reads it released),
// or carry out the next word.
static void step(void)
{
    if (buttonsHeld > 0 || axesHeld > 0) {
        for (int i = 0; i < buttonsHeld; ++i)
            SDL_JoystickSetVirtualButton(pad, heldButtons[i], SDL_RELEASED);
        for (int i = 0; i < axesHeld; ++i)
            SDL_JoystickSetVirtualAxis(pad, heldAxes[i], 0);
        buttonsHeld = axesHeld = 0;
        report('.');
        return;
    }
    char word[wordSize];
    if (!nextWord(word))
        return;
    if (strcmp(word, "plug") == 0)
        plug(1);
    else if (strcmp(word, "plug-joystick") == 0)
        plug(0);
    else if (strcmp(word, "unplug") == 0)
        unplug();
    else
        press(word);
}

void SDL_GameControllerUpdate(void)
{
    static Update real;
    if (!real)
        real = (Update)dlsym(RTLD_NEXT, "SDL_GameControllerUpdate");
    if (script == -2)
        openFiles();
    step();
    real();
}

int SDL_InitSubSystem(Uint32 flags)
{
    static InitSubSystem real;
    if (!real)
        real = (InitSubSystem)dlsym(RTLD_NEXT, "SDL_InitSubSystem");
    int result = real(flags);
    const char* plugged = getenv("LOFTLINE_PAD_PLUGGED");
    if (result == 0 && (flags & SDL_INIT_GAMECONTROLLER) && plugged && strcmp(plugged, "1") == 0 && !pad) {
        if (script == -2)
            openFiles();
        plug(1);
    }
    return result;
}
