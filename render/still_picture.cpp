#include "render/still_picture.h"

#include "game/state.h"

namespace {
// The last frame drawn was a still picture, and nothing has changed since.
bool stillShown = false;
}

bool pictureStandsStill()
{
    return isPaused();
}

void pictureChanged()
{
    stillShown = false;
}

bool frameDue()
{
    return !(stillShown && pictureStandsStill());
}

void pictureDrawn(bool still)
{
    stillShown = still;
}
