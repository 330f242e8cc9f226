// Placeholder until the high-score table lands: the modes change, nothing is kept.
#include "ui/highscores.h"

#include "game/state.h"

void loadHighScores()
{
    gameMode = TitleMenu;
}

void saveHighScores() {}

void gameOver()
{
    gameMode = HighScores;
}
