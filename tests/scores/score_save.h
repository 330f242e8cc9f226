#pragma once
// A save as the tests see it: started as Enter starts it, and waited for.
#include "ui/highscores.h"

inline void saveAndWait()
{
    saveHighScores();
    awaitSave(-1);
}
