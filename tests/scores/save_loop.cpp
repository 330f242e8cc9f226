// Saves the high-score table over and over in the working directory, tables A and B in
// turn, until it is killed. Loads the file first and starts with the other table.
//   save_loop COUNTER [named]   COUNTER: a file of 8 bytes, the number of saves completed;
//                               named: the temporary files have names from the start
// Writes one byte to stdout once it is about to save. Exits 3 if the file it loaded was
// neither table.
#include "score_tables.h"
#include "score_save.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
        return 2;
    useNamedSaveTemporaries(argc == 3 && std::string(argv[2]) == "named");
    const int fd = open(argv[1], O_RDWR);
    void* shared = fd < 0 ? MAP_FAILED
                          : mmap(nullptr, sizeof(std::int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (shared == MAP_FAILED)
        return 2;
    volatile std::int64_t* saves = static_cast<std::int64_t*>(shared);

    loadHighScores();
    const bool wasA = tableIs(tableA);
    if (!wasA && !tableIs(tableB))
        return 3;
    if (write(STDOUT_FILENO, "r", 1) != 1)
        return 2;
    for (bool a = !wasA;; a = !a) {
        setTable(a ? tableA : tableB);
        saveAndWait();
        *saves = *saves + 1;
    }
}
