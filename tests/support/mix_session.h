#pragma once
// What the player hears, recorded: the real game on SDL's disk driver while a scripted
// session plays with real keys, and the figures of that recording.
#include <string>

// Figures of 16-bit stereo at 44.1 kHz, the mixer's output format.
struct MixFigures {
    double seconds = 0;
    double peakDb = -200;        // dBFS of the largest sample
    double rmsDb = -200;         // dBFS over the whole recording
    long clipped = 0;            // samples at full scale (+32767 or -32768)
    double loudestAt = 0;        // start of the loudest whole second, in seconds
    double loudestRmsDb = -200;  // its RMS
};
MixFigures measureMix(const std::string& raw);
// Only part of a recording, from..to seconds.
std::string slice(const std::string& raw, double from, double to);

// Where the first audible sample of a recording lies, in seconds; below zero if none does.
double musicStart(const std::string& raw);
// A sample above this (-60 dBFS) is heard.
constexpr int audibleSample = 33;

// Seconds of sound in a recording the disk driver is writing, by its length so far.
double recordedSeconds(const std::string& path);

struct Session {
    std::string raw;          // everything the game played
    bool reachedTable = false;
    std::string awaited;      // what did not happen, when the run did not reach the table
    bool saved = false;       // the spelled initials stand first in the score file
    std::string scores;       // the score file as the session left it
    double runStart = 0;      // seconds into the recording: Play pressed
    double tableAt = 0;       // the table appeared
    double runGameTime = 0;   // seconds of the game's clock from Play to the table
    std::string output;       // what the game printed (nothing, normally), or why it did not start
};
// Title menu with its music and unattended run, menu moves, a run with ramps thrown ahead
// of the ball and taken back, then ended by a ramp that holds the ball, initials spelled
// in the table over a table of scores below zero, the game-over menu, Escape: thirty to forty
// seconds of the game's clock in all. Needs the X server named by DISPLAY. The game is
// this build's unless another binary is named. With a clockRate above 1 the game runs on
// the fast clock (useFastClock) and every pause of the script is as much shorter: the same
// session in less wall time.
Session recordSession(const std::string& binary = "", int clockRate = 1);
// The music alone, so many seconds of the recording from its first audible sample: a
// working folder holding only the module. The recording before that sample is the silence
// of the game's start.
std::string recordMusicAlone(double seconds, const std::string& binary = "", int clockRate = 1);
