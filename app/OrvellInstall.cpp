// OrvellInstall.cpp : start-up of the setup application.
#include "pch.h"

#include "OrvellInstall.h"

#include "OrvellInstallDlg.h"

BEGIN_MESSAGE_MAP(COrvellInstallApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

COrvellInstallApp::COrvellInstallApp()
{
}

// The one application object.
COrvellInstallApp theApp;

BOOL COrvellInstallApp::InitInstance()
{
    // Common controls 6 need this for the visual styles of the buttons and the progress bar.
    INITCOMMONCONTROLSEX InitCtrls;
    InitCtrls.dwSize = sizeof(InitCtrls);
    InitCtrls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&InitCtrls);

    // The log control is a Rich Edit 2.0 window.
    AfxInitRichEdit2();

    CWinApp::InitInstance();

    AfxEnableControlContainer();

    SetRegistryKey(_T("로컬 응용 프로그램 마법사에서 생성된 응용 프로그램"));

    COrvellInstallDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();

    // The dialog has ended: leave the application instead of starting its message pump.
    return FALSE;
}
