#include "console.h"
#include "game.h"

int main()
{
    console::StartProgram();
    const int status = RunGame();
    console::Flush();
    return status;
}
