#pragma once

// Showing finished frames. A software renderer rasterises on threads of its own, and its swap
// waits until they are done; there each frame is shown at the start of the next one, so its
// rasterising runs while the timer sleeps instead of holding up the main loop. A graphics
// card queues the swap and returns at once, so there, and in single-buffered windows, a
// frame is shown as soon as it is drawn, as is the first frame of every window and a frame
// of a still picture, which no next frame follows soon.

// At the start of a frame: shows the frame before it if that one is still waiting.
void showWaitingFrame();
// At the end of a frame: swaps now, or flushes it to the rasteriser and leaves it waiting.
void finishFrame();
// At the end of a frame that no other follows soon: swaps now, on every renderer.
void finishLastFrame();
