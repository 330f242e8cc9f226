#pragma once

// The least of GLUI the game uses: its master object, which registers the reshape and key
// callbacks of the current window and tells the area there is to draw in. The game has no
// GLUI panels, so that area is always the whole window, at the size its reshape was given.
class GLUI_Master_Object {
public:
    void set_glutReshapeFunc(void (*callback)(int width, int height));
    void set_glutKeyboardFunc(void (*callback)(unsigned char key, int x, int y));
    void set_glutSpecialFunc(void (*callback)(int key, int x, int y));
    void get_viewport_area(int* x, int* y, int* w, int* h);
};

extern GLUI_Master_Object GLUI_Master;
