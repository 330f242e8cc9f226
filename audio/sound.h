#pragma once

// The sound bank: effect samples loaded once and played on free channels, and the music.
// Every sample is named by one of these constants; pass the constant itself, never a copy
// of its text: the bank keys its samples by the constant's address.
extern const char airSound[];         // "data/sound/air.mp3"
extern const char bonusSound[];       // "data/sound/bonus.wav"
extern const char crashSound[];       // "data/sound/crash.wav"
extern const char gameOverSound[];    // "data/sound/gameover.wav"
extern const char menuGoSound[];      // "data/sound/menu_go.wav"
extern const char menuSelectSound[];  // "data/sound/menu_select.wav"
extern const char musicPath[];        // "data/sound/d-b-imdi.it"

void initSound();
void playSound(const char* path);
void startMusic();

// The music off or on (the m key); the effects play on. On at start.
void toggleMusic();
bool musicOn();
// The effects off or on (the s key); the music plays on. On at start.
void toggleEffects();
bool effectsOn();
// While a run is paused the music plays on, quieter.
void quietenMusic(bool quiet);
// Its share of the full level then.
constexpr float quietMusicShare = 0.3f;
