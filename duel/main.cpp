#include "console.h"
#include "duel.h"

int main()
{
    const int status = RunDuel();
    console::Flush();
    return status;
}
