// Records the real game through SDL's disk driver while a scripted session plays with real
// keys, and prints what a player's speakers got: peak, RMS, clipped samples and the loudest
// second, for the whole session, its parts, and the music alone. Run it through
// tools/measure_mix, which builds it and gives it a private X server.
//   mix_meter [--game BINARY] [--keep SESSION.raw] [MUSIC_SECONDS]
//     --game   another build of the game (say, an older revision) instead of this one
//     --keep   also keeps the session's recording: 16-bit stereo, 44.1 kHz, little-endian
//     MUSIC_SECONDS   how long the music is recorded alone (30)
#include "mix_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void print(const char* what, const MixFigures& m)
{
    std::printf("%-18s %6.1f s  peak %6.2f dBFS  RMS %6.2f dBFS  clipped %6ld  loudest second at %5.1f s: %6.2f dBFS\n",
        what, m.seconds, m.peakDb, m.rmsDb, m.clipped, m.loudestAt, m.loudestRmsDb);
}

bool keep(const std::string& path, const std::string& raw)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    bool written = out && std::fwrite(raw.data(), 1, raw.size(), out) == raw.size();
    if (out && std::fclose(out) != 0)
        written = false;
    return written;
}

}

int main(int argc, char** argv)
{
    std::string game, kept;
    double musicSeconds = 30.0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--game") && i + 1 < argc)
            game = argv[++i];
        else if (!std::strcmp(argv[i], "--keep") && i + 1 < argc)
            kept = argv[++i];
        else if (std::atof(argv[i]) > 0)
            musicSeconds = std::atof(argv[i]);
        else {
            std::fprintf(stderr, "usage: %s [--game BINARY] [--keep SESSION.raw] [MUSIC_SECONDS]\n", argv[0]);
            return 2;
        }
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "mix_meter: needs an X server (DISPLAY); tools/measure_mix starts one\n");
        return 2;
    }

    Session session = recordSession(game);
    if (session.raw.empty()) {
        std::fprintf(stderr, "mix_meter: nothing was recorded\n%s", session.output.c_str());
        return 1;
    }
    if (!kept.empty() && !keep(kept, session.raw))
        std::fprintf(stderr, "mix_meter: could not write %s\n", kept.c_str());
    print("session", measureMix(session.raw));
    print("  title menu", measureMix(slice(session.raw, 0, session.runStart)));
    print("  run", measureMix(slice(session.raw, session.runStart, session.tableAt)));
    print("  table and menu", measureMix(slice(session.raw, session.tableAt, 1e9)));
    if (!session.reachedTable)
        std::printf("(the run did not reach the table)\n");
    print("music alone", measureMix(recordMusicAlone(musicSeconds, game)));
    if (!session.output.empty())
        std::printf("the game printed:\n%s", session.output.c_str());
    return 0;
}
