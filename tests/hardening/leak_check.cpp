// Turns leak checking back on in the sanitizer build, for a program that loads neither
// Mesa nor a sound library: what it leaks at exit is the game's own. Read after
// __asan_default_options (sanitizer_defaults.cpp) and before ASAN_OPTIONS and LSAN_OPTIONS.
extern "C" const char* __lsan_default_options()
{
    return "detect_leaks=1";
}
