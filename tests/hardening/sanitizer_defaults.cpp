// Linked into every program of the sanitizer build, so that ctest, the game and the helpers
// it starts all run with the same settings; ASAN_OPTIONS and UBSAN_OPTIONS still override.
//
// Leak checking is off by default: the game frees nothing at exit on purpose, and Mesa,
// SDL and D-Bus keep memory until then. Mesa's driver is unloaded before the leak check
// runs, so its allocations have no module name left to suppress. Tests that load none of
// those libraries link leak_check.cpp to turn the check back on.
extern "C" {

const char* __asan_default_options()
{
    return "detect_leaks=0:check_initialization_order=1:strict_init_order=1"
           ":detect_stack_use_after_return=1";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}

}
