// OrvellInstall.h : the application object.
#pragma once

#include <afxwin.h>

#include "resource.h"

class COrvellInstallApp : public CWinApp
{
public:
    COrvellInstallApp();

public:
    virtual BOOL InitInstance();

    DECLARE_MESSAGE_MAP()
};

extern COrvellInstallApp theApp;
