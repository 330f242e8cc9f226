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
