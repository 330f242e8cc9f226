#pragma once

// Gives the processor away for about this many milliseconds.
void sleepMillis(int millis);

// The game is started from a terminal or a desktop launcher; there is no console window
// to let go of on Linux, so this does nothing.
void detachConsole();
