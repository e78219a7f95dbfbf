// Generic-text mappings for the Unicode build.
#pragma once

#include "windef.h"

#define _T(x) u##x
#define _TEXT(x) u##x
#define __T(x) u##x
#define _tcsncmp wcsncmp
#define _tcsicmp _wcsicmp
