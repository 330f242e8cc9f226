#pragma once

// A picture that stands still is drawn once, not at every tick: a paused run, whose world,
// clocks, camera, sky and teapot all wait. The menus, the game-over headline and the table
// never stand still (the title run rolls, the teapot spins, the sky and camera ease, the
// headline and the new row blink), so they are drawn at every tick as before.

// The picture as it stands now would look the same in every frame.
bool pictureStandsStill();
// Something a still picture may show has changed (a key, the window's size): it is drawn
// again at the next tick.
void pictureChanged();
// For the tick: a frame is to be drawn, because the picture moves, or because the still
// picture on the screen is not the one there is now.
bool frameDue();
// For display: the frame just drawn shows the picture as it is now; still, if it was drawn
// as a still picture (and shown at once).
void pictureDrawn(bool still);
