// Implemented with its family.
#include "Lib.h"
