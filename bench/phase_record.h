#pragma once
/* One step of the game's main thread as the play benchmark's preloaded library notes it
 * (bench/play_shim.c), read back by bench/play_bench.cpp. */
#include <stdint.h>

enum PhaseKind {
    PhaseTick = 1,        /* the top of a tick */
    PhaseSleepBegun = 2,  /* argument: the milliseconds asked for */
    PhaseSleepEnded = 3,
    PhaseFlushBegun = 4,  /* the frame's draw calls handed to the rasteriser */
    PhaseFlushEnded = 5,
    PhaseSwapBegun = 6,
    PhasePut = 7,         /* within the swap: the finished picture put on the screen */
    PhaseSwapEnded = 8
};

struct PhaseRecord {
    int64_t time;     /* CLOCK_MONOTONIC ns */
    int64_t waited;   /* the main thread's wait for a processor so far, ns; -1 where not read */
    int32_t kind;     /* enum PhaseKind */
    int32_t argument;
};
