#pragma once
// What the score file's end-to-end tests share: the table every run beats, a run played into
// the table, and a count asked of the environment.
#include "game_process.h"
#include "held_ball.h"
#include "screen_reader.h"
#include "test_files.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

// Rows every run beats: a run held under the ramp scores 0, and it still enters.
inline const std::string lowTable = "ONE\n-1\nTWO\n-2\nTHR\n-3\nFOU\n-4\nFIV\n-5\n";

// A game's folder of the test's own, its data/scores.dat holding the low table.
struct LowTableFolder {
    LowTableFolder()
    {
        std::filesystem::create_directories(data);
        writeFile(scores, lowTable);
    }

    const TemporaryFolder folder;
    const std::string& path = folder.path;
    const std::string data = path + "/data";
    const std::string scores = data + "/scores.dat";
};

// From the title or game-over menu: Play, a run held under the ramp until the table shows,
// and the new entry's first letter moved on by `downs`. Empty, or what did not happen.
inline std::string playToTheTable(GameProcess& game, ScreenReader& screen, int downs)
{
    game.key("Return");
    if (!waitFor([&] { return !screen.menuShown(game.windowGeometry()); }, std::chrono::seconds(10)))
        return "the menu to go at Play";
    const HeldBall held = holdTheBall(game, [&] { return screen.tableShown(game.windowGeometry()); });
    if (!held.ended)
        return held.awaited;
    for (int i = 0; i < downs; ++i)
        game.key("Down");
    return {};
}

// A count from the environment, at least 1, or the fallback where it is not set.
inline int fromEnvironment(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value ? std::max(1, std::atoi(value)) : fallback;
}
