// Linked into every program of the sanitizer build, so that ctest, the game and the helpers
// it starts all run with the same settings; ASAN_OPTIONS and UBSAN_OPTIONS still override.
//
// Leak checking is off by default: the game frees nothing at exit on purpose, and Mesa,
// SDL and D-Bus keep memory until then. Mesa's driver is unloaded before the leak check
// runs, so its allocations have no module name left to suppress. Tests that load none of
// those libraries link leak_check.cpp to turn the check back on.
//
// Freed memory is held back from reuse up to 64 MB a process, not the 256 MB by default: a
// game allocates afresh every frame and filled it within a minute, and thirty sanitizer games
// of nearly 400 MB each beside the tests that run five at once ran a 23 GB machine out of
// memory, which stood every program on it still for seconds.
extern "C" {

const char* __asan_default_options()
{
    return "detect_leaks=0:check_initialization_order=1:strict_init_order=1"
           ":detect_stack_use_after_return=1:quarantine_size_mb=64";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}

}
