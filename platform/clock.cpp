/*
 * Supplies the game's milliseconds from the steady clock, or from a test value that moves only
 * when set.
 */
#include "platform/clock.h"

#include <chrono>

namespace {
const auto processStart = std::chrono::steady_clock::now();
bool testClockSet = false;
std::int32_t testClockValue = 0;
}

std::int32_t elapsedMillis()
{
    if (testClockSet)
        return testClockValue;
    auto since = std::chrono::steady_clock::now() - processStart;
    return static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void setTestClock(std::int32_t millis)
{
    testClockSet = true;
    testClockValue = millis;
}

void advanceTestClock(std::int32_t millis)
{
    // Also switches the test clock on, counting from its last value, which useRealClock leaves in
    // place.
    setTestClock(testClockValue + millis);
}

void useRealClock()
{
    testClockSet = false;
}
