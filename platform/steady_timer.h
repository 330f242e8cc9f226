#pragma once

// freeglut times its timers on the wall clock, so setting the clock back holds a timer up
// for as long again, and setting it forward lets it fire at once. The game's one timer is
// kept on the steady clock here: each arming is numbered, and a call counts only if it
// belongs to the arming in force and comes when that arming is due on the steady clock.

// Arms the toolkit timer for millis from now, giving up any earlier arming.
void armSteadyTimer(unsigned int millis, void (*callback)(int value));

enum class TimerCall {
    Due,    // the armed time has come: run the tick
    Early,  // the wall clock jumped forward; armed again for the rest of the wait
    Stale,  // an arming given up earlier: nothing to do
};
// What a call of the callback with this value is.
TimerCall timerCall(int value);

// True, once, when the armed time is well past with no call from the toolkit: the wall
// clock went back. The arming is given up, so its call, if it ever comes, is stale.
bool timerOverdue();
