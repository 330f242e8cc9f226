/* One note of tests/support/frame_log_shim.c's step log, as the shim writes it and
   tests/support/game_steps.h reads it: plain C, for both. */
#ifndef LOFTLINE_GAME_STEP_RECORD_H
#define LOFTLINE_GAME_STEP_RECORD_H

#include <stdint.h>

enum {
    gameStepKeyPressed = 1,  /* detail: the key's unshifted keysym */
    gameStepKeyReleased = 2,
    gameStepTick = 3,
    gameStepFrame = 4,
    gameStepExitCalled = 5,  /* detail: the status */
    gameStepQuickExitCalled = 6,
    gameStepLeft = 7,        /* exit's handlers and destructors done; detail: what the other
                                threads did on the machine since exit was called (ran, waited
                                for a processor, spent blocked as below), ns */
    gameStepPadPressed = 8,  /* detail: SDL's button number */
    gameStepXEvent = 9,      /* detail: any other X event's type */
    gameStepFileNamed = 10,  /* a file renamed or linked into place */
    gameStepWorldStepped = 11 /* one step of the physics world: a tick takes one or more */
};

struct GameStepRecord {
    int64_t at;       /* CLOCK_MONOTONIC, ns */
    int64_t ran;      /* the thread's time on a processor until then, ns */
    int64_t waited;   /* its time runnable but waiting for a processor, ns */
    int64_t blocked;  /* its time in fsync, fdatasync, flock and awaiting X replies, ns */
    int32_t kind;
    int32_t thread;   /* its thread id less the process id: 0 for the main thread */
    int64_t detail;
};

#endif
