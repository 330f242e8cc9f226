#include "app/startup.h"

int main(int argc, char** argv)
{
    return startGame(argc, argv);
}
