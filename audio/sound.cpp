// Placeholder until the sound bank lands: the constants are real, the bank plays nothing yet.
#include "audio/sound.h"

const char airSound[] = "data/sound/air.mp3";
const char bonusSound[] = "data/sound/bonus.wav";
const char crashSound[] = "data/sound/crash.wav";
const char gameOverSound[] = "data/sound/gameover.wav";
const char menuGoSound[] = "data/sound/menu_go.wav";
const char menuSelectSound[] = "data/sound/menu_select.wav";
const char musicPath[] = "data/sound/d-b-imdi.it";

void initSound() {}
void playSound(const char*) {}
void startMusic() {}
