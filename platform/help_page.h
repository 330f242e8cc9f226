#pragma once
#include <string>

// The folder the game's own program lies in, read from /proc/self/exe: not the working
// folder, which the launcher sets to the player's data folder. Empty if it cannot be read.
std::string gameFolder();

// The help page that ships with a game in that folder: the installed copy for an installed
// game, the checkout's docs/help/ for a game in its build folder. Empty when no page is there.
std::string shippedHelpPage(const std::string& gameFolder);

// The file: address of an absolute path. Every byte but letters, digits, "-._~" and "/" is
// percent-encoded, so blanks, quotes, "%", "#" or "?" in a folder's name stay part of the path.
std::string fileAddress(const std::string& path);
