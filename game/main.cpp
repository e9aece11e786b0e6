#include "console.h"
#include "game.h"

int main()
{
    const int status = RunGame();
    console::Flush();
    return status;
}
