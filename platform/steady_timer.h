#pragma once

// freeglut times its timers on the wall clock, so setting the clock back holds a timer up
// for as long again, and setting it forward lets it fire at once. The game's one timer is
// kept on the steady clock here: the next tick has a deadline on the steady clock, the
// toolkit's timer only wakes the game for it, and each arming of that timer is numbered so
// that a call counts only if it belongs to the arming in force and its deadline has come.
//
// The toolkit's timer is armed only outside freeglut's timer pass, never from a timer
// callback: the pass runs every timer due by the reading it took when it began, and once
// the wall clock is set back past the moment freeglut started, its unsigned clock wraps, a
// timer armed in the pass is due at once, and the pass never ends.

// The next tick is due this long from now on the steady clock, calling back this function.
// Gives up any arming in force; the toolkit's timer for it comes from armWakeUp.
void setNextTick(unsigned int millis, void (*callback)(int value));

// Arms the toolkit's timer for the rest of the wait, if the deadline has none and no
// toolkit timer is still to call. For start-up and the idle callback.
void armWakeUp();

enum class TimerCall {
    Due,    // the deadline has come: run the tick
    Early,  // the wall clock jumped forward; armWakeUp arms the timer again for the rest
    Stale,  // an arming given up earlier: nothing to do
};
// What a call of the callback with this value is.
TimerCall timerCall(int value);

// True, once, when the deadline is well past with no call from the toolkit: the wall clock
// went back, or a slow pass of the loop held the call up. The arming is given up, so its
// call, if it ever comes, is stale; until it comes no other toolkit timer is armed (there is
// only ever one), and the ticks that fall due meanwhile are taken here, each on its time.
bool tickOverdue();
