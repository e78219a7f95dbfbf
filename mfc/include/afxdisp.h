// The framework's automation and control-container support: only its switch.
#pragma once

#include <afxwin.h>

class COccManager;

// Lets dialogs host ActiveX controls. This subset hosts none, so this changes nothing visible.
void AFXAPI AfxEnableControlContainer(COccManager* pOccManager = NULL);
