#pragma once
// Game controllers through SDL's game-controller API, with SDL's own mapping database
// (and SDL_GAMECONTROLLERCONFIG, which SDL reads itself). Pads may come and go at any
// time; they are read from the main thread, once a tick.
#include <cstdint>

// The controls the game reads, in SDL's layout: A at the bottom of the four face buttons,
// B to its right, Y at the top.
enum PadButton : int {
    padA,
    padB,
    padX,
    padY,
    padBack,
    padGuide,
    padStart,
    padUp,
    padDown,
    padLeft,
    padRight,  // the D-pad's four
    padButtonCount,
};

// Every open pad at once: a button is held if it is held on any of them, and each stick
// axis stands as far out as it stands on any of them.
struct PadState {
    bool held[padButtonCount] = {};
    // The left stick, -32768..32767 on each axis; y grows downwards, as SDL reports it.
    int stickX = 0;
    int stickY = 0;
    // A pad that was open went away since the last poll.
    bool unplugged = false;
};

// Brings up SDL's game controllers and opens the pads already there. False when SDL
// cannot have them; the game then plays without a pad.
bool startGamepads();

// Takes the pads' own events out of SDL's queue (nothing else of it), opens pads that
// came, closes those that went, and reads the open ones. Cheap with no pad.
PadState pollGamepads();

// How many pads are open.
int openGamepadCount();
