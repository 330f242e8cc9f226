#pragma once

// The game starts full screen; F11 takes it to a window and back, in any mode.
void toggleFullScreen();
bool isFullScreen();

// The window's size out of full screen: this share of the screen each way, centred.
constexpr int windowShareNumerator = 2;
constexpr int windowShareDenominator = 3;
