#pragma once

void loadHighScores();
void saveHighScores();
// Ends the run: enters the score in the table if it qualifies and shows the table.
void gameOver();
