#include "platform/steady_timer.h"

#include <GL/freeglut.h>

#include <chrono>

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// freeglut counts whole milliseconds, so its call may come up to one early.
constexpr milliseconds earlyAllowance{1};
// A call is at most a pass of the main loop late while the wall clock keeps pace.
constexpr milliseconds overdueAfter{2};

void (*tickCallback)(int) = nullptr;
Clock::time_point dueAt;
bool pending = false;       // a deadline is set and its tick has not run
bool needsWakeUp = false;   // ...and no toolkit timer stands for it
unsigned int arming = 0;    // number of the toolkit arming in force; wraps harmlessly
// A toolkit timer is armed and has not called yet. freeglut cannot take one back, so no
// other is armed until it has called, even when the arming it stood for was given up.
bool armed = false;
}

void setNextTick(unsigned int millis, void (*callback)(int))
{
    tickCallback = callback;
    dueAt = Clock::now() + milliseconds(millis);
    pending = true;
    needsWakeUp = true;
    ++arming;
}

void armWakeUp()
{
    if (!pending || !needsWakeUp || armed)
        return;
    const auto rest = std::chrono::ceil<milliseconds>(dueAt - Clock::now()).count();
    needsWakeUp = false;
    armed = true;
    ++arming;
    glutTimerFunc(rest > 0 ? static_cast<unsigned int>(rest) : 0, tickCallback, static_cast<int>(arming));
}

TimerCall timerCall(int value)
{
    // A given-up arming's call frees the way for the next wake-up.
    armed = false;
    if (!pending || needsWakeUp || static_cast<unsigned int>(value) != arming)
        return TimerCall::Stale;
    if (Clock::now() + earlyAllowance < dueAt) {
        // The toolkit's new reading of the wall clock holds from here on.
        needsWakeUp = true;
        return TimerCall::Early;
    }
    pending = false;
    return TimerCall::Due;
}

bool tickOverdue()
{
    // While the toolkit's one timer stands for an arming given up, no call comes for this
    // deadline: the tick is due here as soon as its time has come.
    const bool noCallComing = needsWakeUp && armed;
    if (!pending || Clock::now() < dueAt + (noCallComing ? Clock::duration::zero() : overdueAfter))
        return false;
    pending = false;
    ++arming;
    return true;
}
