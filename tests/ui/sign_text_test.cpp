// What the in-world sign reads, by the stretch of road that holds the ball.
#include "render/backdrop.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Runs formatSignText over a table of ball positions: stretches are 4000 long, and even ones
// expect the time, odd ones the score.
TEST(SignText, TimeLeftInEvenStretchesScoreInOddOnes)
{
    struct Case {
        float ballX;
        std::int32_t score, timeLeft;
        const char* text;
    };
    // Time counts 120 to the second: 95 gives 0.79, padded to " 0.8". Positions round down, so -1
    // lies in stretch -1, an odd one.
    const Case cases[] = {
        {20.0f, 7, 1200, "10.0"},
        {20.0f, 7, 95, " 0.8"},
        {3999.5f, 7, 1200, "10.0"},
        {4000.0f, 7, 1200, "7"},
        {7999.0f, 123, 1200, "123"},
        {8000.0f, 123, 600, " 5.0"},
        {-1.0f, 42, 1200, "42"},
        {-4000.5f, 42, 1200, "10.0"},
        {-8000.5f, 42, 1200, "42"},
        {20.0f, 7, -30, "-0.2"},
        {4000.0f, INT_MIN, 0, "-2147483648"},
        {20.0f, 0, INT_MAX, "17895697.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ballX);
        // The longest text here, "-2147483648", takes 12 bytes with its terminator.
        char text[16];
        formatSignText(c.ballX, c.score, c.timeLeft, text, sizeof text);
        EXPECT_EQ(std::string(text), c.text);
    }
}

}
