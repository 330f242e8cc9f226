#pragma once
#include <cstdint>

// Milliseconds of elapsed wall time since the process started (a steady clock).
std::int32_t elapsedMillis();

// Test seam: while set, elapsedMillis() reads this value instead of the real clock.
void setTestClock(std::int32_t millis);
void advanceTestClock(std::int32_t millis);
void useRealClock();
