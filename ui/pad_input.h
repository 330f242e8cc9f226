#pragma once
// The gamepad as a second keyboard: each press reaches the key callbacks as the key it
// stands for in the mode of the moment, so the pad does exactly what the keys do.
//
//   D-pad, left stick  the arrows, in every mode, repeating while held
//   A                  Space in a run, Enter in the menus, Right in the table
//   B                  Enter in a run (the camera)
//   Y                  t, in every mode
//   Start              p in a run (pause and go on), Enter in the menus and the table
//   Back, Guide, X     nothing: a pad never ends the game
//
// On the game-over menu only a press begun after the menu appeared counts. A pad unplugged
// during a run pauses it.
#include <cstdint>

struct PadState;

// Held this long, an arrow repeats at this pace, as X's key repeat does by default.
constexpr std::int32_t padRepeatDelayMillis = 660;
constexpr std::int32_t padRepeatIntervalMillis = 40;  // 25 a second
// The left stick, out of 32767: pushed past this far it presses an arrow, which stays
// held until the stick comes back inside the dead zone.
constexpr int stickPushed = 16000;
constexpr int stickDeadZone = 8000;

// Brings up the pads; without them the game plays on the keys alone.
void startPadInput();
// Once a tick: reads the pads and hands on what was pressed since the last poll.
void pollPadInput();
// The same for a given reading at a given time (milliseconds of the steady clock).
void applyPadState(const PadState& state, std::int32_t nowMillis);

// Every pad control the game answers, under the name the help page gives it.
constexpr const char* answeredPadControls[] = {"D-pad", "left stick", "A", "B", "Y", "Start"};
