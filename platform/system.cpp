/*
 * Sleeps through nanosleep; an interrupting signal only makes it resume with the time left.
 */
#include "platform/system.h"

#include <cerrno>
#include <ctime>

void sleepMillis(int millis)
{
    timespec wait{millis / 1000, (millis % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void detachConsole() {}
