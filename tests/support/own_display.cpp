// Built into a test program by loftline_own_display() (tests/support/CMakeLists.txt): every
// test of it, run alone as ctest runs them, has an X server of its own for its whole run,
// with a screen of the size given there. Listing the tests starts none.
#include "private_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

#if !defined(LOFTLINE_SCREEN_WIDTH) || !defined(LOFTLINE_SCREEN_HEIGHT)
#error "LOFTLINE_SCREEN_WIDTH and LOFTLINE_SCREEN_HEIGHT must give the screen's size"
#endif

namespace {

std::unique_ptr<PrivateDisplay> server;
pid_t owner = -1;

class OwnDisplay : public testing::Environment {
public:
    void SetUp() override
    {
        server = std::make_unique<PrivateDisplay>(LOFTLINE_SCREEN_WIDTH, LOFTLINE_SCREEN_HEIGHT);
        // Stopped after everything that meets it at exit (a freeglut window lives until
        // then), as exit handlers run last-made first.
        // A child forked by a test that ends through exit() leaves the server to the test.
        owner = getpid();
        std::atexit([] {
            if (getpid() == owner)
                server.reset();
            else
                static_cast<void>(server.release());
        });
        // The X server's fault, not the game's: no test runs without it.
        ASSERT_FALSE(server->name().empty()) << "no X server for the test: " << server->failure();
    }
};

[[maybe_unused]] testing::Environment* const ownDisplay = testing::AddGlobalTestEnvironment(new OwnDisplay);

}
