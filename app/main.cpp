#include "app/startup.h"

#include <malloc.h>

namespace {
// Every frame the software renderer takes up to a megabyte or so for the frame's triangles
// and vertices, and frees it once the frame is on the screen. With the C library's defaults
// the heap gives that memory back to the system at the end of the frame (a free top of more
// than 128 KB is trimmed, a block of 128 KB or more is mapped alone and unmapped when freed)
// and takes it again in the next, and every page taken again faults in as a fresh page. So
// the heap keeps what the frames use: it grows 4 MB at a time, gives back only what lies free
// beyond 16 MB at its top, and maps alone only blocks of 4 MB or more (the window's buffers
// among them), which go back to the system when freed. It keeps about 5 MB more resident.
constexpr int heapGrowth = 4 * 1024 * 1024;
constexpr int heapKept = 16 * 1024 * 1024;
constexpr int mappedAlone = 4 * 1024 * 1024;

void keepTheFramesHeap()
{
    mallopt(M_TOP_PAD, heapGrowth);
    mallopt(M_TRIM_THRESHOLD, heapKept);
    mallopt(M_MMAP_THRESHOLD, mappedAlone);
}
}

int main(int argc, char** argv)
{
    keepTheFramesHeap();
    return startGame(argc, argv);
}
