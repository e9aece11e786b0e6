#include "alienbase.h"
#include "console.h"

int main()
{
    const int status = RunShell();
    console::Flush();
    return status;
}
