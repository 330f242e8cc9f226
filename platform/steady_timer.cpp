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

void (*armedCallback)(int) = nullptr;
unsigned int arming = 0;  // number of the arming in force; wraps harmlessly
bool armed = false;
Clock::time_point dueAt;

void armToolkitTimer(unsigned int millis)
{
    ++arming;
    glutTimerFunc(millis, armedCallback, static_cast<int>(arming));
}
}

void armSteadyTimer(unsigned int millis, void (*callback)(int))
{
    armedCallback = callback;
    dueAt = Clock::now() + milliseconds(millis);
    armed = true;
    armToolkitTimer(millis);
}

TimerCall timerCall(int value)
{
    if (!armed || static_cast<unsigned int>(value) != arming)
        return TimerCall::Stale;
    const Clock::time_point now = Clock::now();
    if (now + earlyAllowance < dueAt) {
        // The toolkit's new reading of the wall clock holds from here on.
        armToolkitTimer(static_cast<unsigned int>(std::chrono::ceil<milliseconds>(dueAt - now).count()));
        return TimerCall::Early;
    }
    armed = false;
    return TimerCall::Due;
}

bool timerOverdue()
{
    if (!armed || Clock::now() < dueAt + overdueAfter)
        return false;
    armed = false;
    ++arming;
    return true;
}
