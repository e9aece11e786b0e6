#include "console.h"
#include "duel.h"

int main()
{
    console::StartProgram();
    const int status = RunDuel();
    console::Flush();
    return status;
}
