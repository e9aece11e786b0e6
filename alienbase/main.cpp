#include "alienbase.h"
#include "console.h"

int main()
{
    console::StartProgram();
    console::SetProgramName("alienbase");
    console::SetBeforeWait(SyncWrittenRecords);
    const int status = RunShell();
    SyncWrittenRecords();
    console::Flush();
    return status;
}
