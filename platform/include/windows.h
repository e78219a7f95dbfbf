// The platform's main header.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "winbase.h"
#if __has_include("winuser.h")
#include "winuser.h"
#endif
#if __has_include("winresource.h")
#include "winresource.h"
#endif
