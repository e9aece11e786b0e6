// The library's own version, from the LibVersion.h of its build: a program
// compiled against another release's header still learns which one it runs
// with.
#include "Lib.h"

const char *LibVersion() noexcept
{
    return LIB_VERSION_STRING;
}
