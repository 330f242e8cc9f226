/*
 * Draws the text shown over the menus, the score table and a paused run, and gives keys their
 * meaning there. gameMode steers both halves: the key handlers hand keys back unused in Playing,
 * edit or save the table in HighScores, and otherwise move or carry out the selection. They change
 * state and draw nothing; drawMenuOverlay picks the change up at its next call.
 */
#include "ui/menu.h"

#include "audio/sound.h"
#include "game/state.h"
#include "platform/clock.h"
#include "platform/help_page.h"
#include "platform/opener.h"
#include "render/backdrop.h"
#include "ui/highscores.h"
#include "ui/keys.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

// handleMenuSpecialKey keeps this within 0 to 2 by modulo; any other value would match no case on
// Enter and set the marker beside no item.
std::int32_t menuSelection = 0;
std::int32_t overlayClockStart = 0;
const float menuColour[3] = {1.0f, 0.0f, 0.0f};
const float highlightColour[3] = {1.0f, 1.0f, 1.0f};

namespace {
constexpr int playItem = 0;
constexpr int helpItem = 1;
constexpr int quitItem = 2;
constexpr int menuItems = 3;
// In the order of the item constants: the index gives the row drawn, and Enter acts on the same
// number.
constexpr const char* menuItemNames[menuItems] = {"Play", "Help", "Quit"};
constexpr char title[] = "Loftline";
// A web address set when building, for those who publish the page; empty for the page
// that ships with the game.
constexpr char publishedHelpPage[] = LOFTLINE_HELP_PAGE_ADDRESS;
constexpr char pausedCaption[] = "Paused";
constexpr char pausedHint[] = "p or Start";

// Eye coordinates: the overlay hangs 20 in front of the eye, its letters 1 unit tall.
constexpr float overlayDepth = -20.0f;
constexpr float overlayScale = 0.01f;
constexpr float headlineX = 0.0f;
constexpr float headlineY = 0.0f;
constexpr float markerX = 0.0f;
constexpr float itemX = 2.0f;
constexpr float rowSpacing = 2.0f;
constexpr float tableTitleY = 4.0f;
constexpr float firstRowY = 2.0f;
constexpr float initialsX = 2.0f;
constexpr float scoreX = 6.0f;

// The paused caption stands on a black band, in front of all the scene, so that its red
// reads 5.2 : 1 whatever lies behind; the way on stands under it, smaller, in white.
constexpr float hintScale = 0.006f;
constexpr float hintY = -1.0f;
constexpr float bandLeft = -0.5f;
constexpr float bandRight = 5.3f;
// The caption's letters reach from 0 to 1 and the hint's baseline is at -1, so the band leaves
// half a unit above and below them.
constexpr float bandTop = 1.5f;
constexpr float bandBottom = -1.5f;
constexpr float bandColour[3] = {0.0f, 0.0f, 0.0f};
const float* const hintColour = highlightColour;

constexpr int headlinePeriodMillis = 2000;
constexpr int newRowBlinkMillis = 1000;
constexpr std::size_t textSize = 64;

// A clock reading of 0 may be genuine, so this flag, not the value, tells whether the start was
// taken.
bool overlayClockRead = false;

// With a period of 2000, 0 to 1999 gives false, 2000 to 3999 true, and 4000 false again.
bool inOddPeriod(std::int32_t elapsed, int period)
{
    return (elapsed / period) % 2 != 0;
}

void overlayText(float x, float y, const float* colour, const char* text)
{
    drawText(x, y, overlayDepth, overlayScale, colour, text);
}

// Drawn before the scene at the nearest depth, nothing of the scene covers it: not the ball
// close before the chase camera either. The strokes go first, so the band fills only
// around them.
void drawPausedCaption()
{
    glDepthRange(0.0, 0.0);
    overlayText(headlineX, headlineY, menuColour, pausedCaption);
    drawText(headlineX, hintY, overlayDepth, hintScale, hintColour, pausedHint);
    // Lighting would shade the band instead of filling it with the plain colour. It is switched on
    // again below without a look at its earlier state, so it is on after this call.
    glDisable(GL_LIGHTING);
    glColor3fv(bandColour);
    glBegin(GL_QUADS);
    glVertex3f(bandLeft, bandBottom, overlayDepth);
    glVertex3f(bandRight, bandBottom, overlayDepth);
    glVertex3f(bandRight, bandTop, overlayDepth);
    glVertex3f(bandLeft, bandTop, overlayDepth);
    glEnd();
    glEnable(GL_LIGHTING);
    glDepthRange(0.0, 1.0);
}

void drawTable(std::int32_t elapsed)
{
    char text[textSize];
    overlayText(itemX, tableTitleY, menuColour, "Highscores");
    for (int row = 0; row < highScoreRows; ++row) {
        bool bright = row == newEntryIndex && inOddPeriod(elapsed, newRowBlinkMillis);
        const float* colour = bright ? highlightColour : menuColour;
        // Row 0 lies at 2 and row 4 at 2 - 2 * 4 = -6.
        float y = firstRowY - rowSpacing * static_cast<float>(row);
        overlayText(initialsX, y, colour, highScoreInitials[row]);
        std::snprintf(text, sizeof text, "%d", highScores[row]);
        overlayText(scoreX, y, colour, text);
    }
}

void drawMenu(std::int32_t elapsed)
{
    // Declared outside the branch because headline may point into it until the text is drawn.
    char text[textSize];
    const char* headline = title;
    if (gameMode == GameOverMenu && inOddPeriod(elapsed, headlinePeriodMillis)) {
        std::snprintf(text, sizeof text, "Score: %d", score);
        headline = text;
    }
    overlayText(headlineX, headlineY, menuColour, headline);
    for (int item = 0; item < menuItems; ++item)
        overlayText(itemX, -rowSpacing * static_cast<float>(item + 1), menuColour, menuItemNames[item]);
    overlayText(markerX, -rowSpacing * static_cast<float>(menuSelection + 1), menuColour, ">");
}
}

std::string helpPageAddress()
{
    if (publishedHelpPage[0] != '\0')
        return publishedHelpPage;
    const std::string page = shippedHelpPage(gameFolder());
    // No page stays an empty string instead of becoming a file address, which lets Help skip the
    // browser.
    return page.empty() ? std::string() : fileAddress(page);
}

// handleKey has already acted on Esc and t when it calls this, so they are handed back. Other keys
// are used up outside Playing even when they do nothing, or Space would place a ramp from the
// menu.
bool handleMenuKey(unsigned char key, int, int)
{
    if (gameMode == Playing || key == escapeKey || key == detailKey)
        return false;
    if (key != enterKey)
        return true;
    if (gameMode == HighScores) {
        gameMode = GameOverMenu;
        saveHighScores();
        playSound(menuGoSound);
        return true;
    }
    switch (menuSelection) {
    case playItem:
        startRun();
        playSound(menuGoSound);
        break;
    case helpItem:
        if (const std::string address = helpPageAddress(); !address.empty())
            openAddress(address.c_str());
        playSound(menuGoSound);
        break;
    case quitItem:
        quitGame();
    }
    return true;
}

bool handleMenuSpecialKey(int key, int, int)
{
    if (gameMode == Playing)
        return false;
    if (gameMode == HighScores) {
        switch (key) {
        case GLUT_KEY_UP:
            changeInitial(-1);
            break;
        case GLUT_KEY_DOWN:
            changeInitial(+1);
            break;
        case GLUT_KEY_LEFT:
            moveEditCursor(-1);
            break;
        case GLUT_KEY_RIGHT:
            moveEditCursor(+1);
            break;
        }
        return true;
    }
    if (key == GLUT_KEY_UP || key == GLUT_KEY_DOWN) {
        // Up is two steps down: the selection wraps both ways.
        int step = key == GLUT_KEY_UP ? menuItems - 1 : 1;
        // From 0, Up gives (0 + 2) % 3 = 2; from 2, Down gives (2 + 1) % 3 = 0. A step of -1 would
        // yield -1 from 0, as % keeps the sign.
        menuSelection = (menuSelection + step) % menuItems;
        playSound(menuSelectSound);
    }
    return true;
}

void drawMenuOverlay()
{
    // Taken at the first call in whatever mode, so the headline may start with the score when the
    // game-over menu appears.
    if (!overlayClockRead) {
        overlayClockStart = elapsedMillis();
        overlayClockRead = true;
    }
    if (gameMode == Playing) {
        if (isPaused())
            drawPausedCaption();
        return;
    }
    std::int32_t elapsed = elapsedMillis() - overlayClockStart;
    if (gameMode == HighScores)
        drawTable(elapsed);
    else
        drawMenu(elapsed);
}

void quitGame()
{
    // Runs exit handlers and static destructors, but destroys no locals of the callers.
    std::exit(0);
}
