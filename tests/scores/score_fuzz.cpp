// libFuzzer target for the table's format and merge, from bytes alone. Each input is read
// over a table whose every byte is set: whatever the reader makes of it has to be a table
// of terminated initials whose records are a table as a game writes them and read back
// unchanged. The input is also taken for another game's file at save time: the merge of
// a table with a new entry keeps five rows in order and the entry where it belongs.
#include "ui/score_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Rows the reader does not reach keep these, so they show.
ScoreTable filled(char letter, std::int32_t value)
{
    ScoreTable table;
    for (int row = 0; row < highScoreRows; ++row) {
        std::memset(table.initials[row], letter, initialsSize - 1);
        table.scores[row] = value - row;
    }
    return table;
}

void print(const char* what, const ScoreTable& t)
{
    std::fprintf(stderr, "%s:\n", what);
    for (int row = 0; row < highScoreRows; ++row) {
        std::fprintf(stderr, "  ");
        for (char c : t.initials[row])
            std::fprintf(stderr, "%02x ", static_cast<unsigned char>(c));
        std::fprintf(stderr, " %d\n", t.scores[row]);
    }
}

bool inOrder(const ScoreTable& t)
{
    for (int row = 1; row < highScoreRows; ++row)
        if (t.scores[row] > t.scores[row - 1])
            return false;
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ScoreTable loaded = filled('Q', 77);
    readScoreTable(bytes, loaded);
    for (int row = 0; row < highScoreRows; ++row)
        if (loaded.initials[row][initialsSize - 1] != '\0') {
            print("unterminated initials", loaded);
            std::abort();
        }

    const std::string written = formatScoreTable(loaded);
    if (!isWrittenTable(written)) {
        print("written, but not a table as a game writes it", loaded);
        std::abort();
    }
    ScoreTable reloaded = filled('W', -5);
    readScoreTable(written, reloaded);
    if (reloaded != loaded) {
        print("loaded", loaded);
        print("written and read again", reloaded);
        std::abort();
    }

    // The input as another game's save, met by a game whose table was in order and
    // got one entry since it read the file.
    if (isWrittenTable(bytes) && inOrder(loaded)) {
        ScoreTable known = filled('K', 50);
        ScoreTable shown = known;
        const std::int32_t entryScore = size > 0 ? static_cast<std::int32_t>(data[0]) - 100 : 0;
        int entry = enterScore(shown, entryScore, "NEW");
        const bool qualified = entry >= 0;
        const ScoreTable merged = mergeScoreTables(loaded, known, shown, entry);
        ScoreTable expected = loaded;
        const int expectedEntry = qualified ? enterScore(expected, entryScore, "NEW") : -1;
        if (!inOrder(merged) || merged != expected || entry != expectedEntry) {
            print("the other game's table", loaded);
            print("merged", merged);
            std::abort();
        }
    }
    return 0;
}
