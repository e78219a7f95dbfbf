// pch.h : the precompiled header. The framework first, then the Windows headers that the
// program uses, in the order they build on one another.
#pragma once

#include <afxwin.h>   // the framework's core, with windows.h
#include <afxcmn.h>   // the common-control and rich edit wrappers
#include <afxdisp.h>  // the control container
#include <tchar.h>

#include <commctrl.h>
#include <richedit.h>
#include <dbt.h>

#include <setupapi.h>
#include <cfgmgr32.h>
#include <newdev.h>

#include <strsafe.h>
