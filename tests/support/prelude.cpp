// The test programs' common headers, compiled once (tests/CMakeLists.txt): this file only
// gives the compiled headers a target to be made for.
