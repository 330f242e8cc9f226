#pragma once
// A program run to its end, for the install tests: the way a player or a packager would
// type it, with no shell in between.
#include <string>
#include <utility>
#include <vector>

struct Finished {
    int status = -1;     // the exit status, or 128 + the signal
    std::string output;  // stdout and stderr together
};

// Runs argv[0] (looked up on PATH) in cwd, with these variables set on top of the test's
// environment; a variable given as "-NAME" is removed instead.
Finished runProgram(const std::vector<std::string>& argv, const std::string& cwd,
    const std::vector<std::pair<std::string, std::string>>& env = {});

const std::string stageDir = LOFTLINE_STAGE_DIR;
const std::string sourceDir = LOFTLINE_SOURCE_DIR;
// The unpacked Debian package and this build installed into a prefix (tests/install/stage).
const std::string packageRoot = stageDir + "/root";
const std::string installPrefix = stageDir + "/prefix";
