// Runs.cpp : the Install and Uninstall runs, their buttons and their worker threads.
#include "pch.h"

#include "Debug_Print.h"
#include "Driver.h"
#include "OrvellInstallDlg.h"

void COrvellInstallDlg::OnBnClicked_Install()
{
    Start_Run(_T("COrvellInstallDlg::OnBnClicked_Install"), _T("Driver installation starts.\n"),
              MODE_INSTALL, Drv_Setup_ThreadProc, &m_pSetupThread);
}

void COrvellInstallDlg::OnBnClicked_UnInstall()
{
    Start_Run(_T("COrvellInstallDlg::OnBnClicked_UnInstall"), _T("Drivers will start deleting \n"),
              MODE_UNINSTALL, Drv_Del_ThreadProc, &m_pDelThread);
}

// Logs the start, locks the dialog against a second run, shows 10 and starts the worker.
void COrvellInstallDlg::Start_Run(LPCWSTR pszTraceName, LPCWSTR pszLogLine, int nMode,
                                  AFX_THREADPROC pfnProc, CWinThread** ppThread)
{
    Debug_Print(_T("%s Enter \n"), pszTraceName);

    Log_Message(pszLogLine, LOG_COLOR_TEXT);
    m_nMode = nMode;
    m_BtnInstall.EnableWindow(FALSE);
    m_BtnUninstall.EnableWindow(FALSE);

    // No worker exists yet, so the count needs no lock here.
    m_nProgress = 10;
    m_Progress.SetPos(10);

    *ppThread = AfxBeginThread(pfnProc, this, THREAD_PRIORITY_NORMAL, 0, 0, NULL);

    Debug_Print(_T("%s Exit \n"), pszTraceName);
}

// Closes the worker's thread handle so that its self-deleting thread object does not close it
// again.
void COrvellInstallDlg::Release_ThreadHandles()
{
    if (m_pSetupThread != NULL)
    {
        CloseHandle(m_pSetupThread->m_hThread);
        m_pSetupThread->m_hThread = NULL;
    }
    if (m_pDelThread != NULL)
    {
        CloseHandle(m_pDelThread->m_hThread);
        m_pDelThread->m_hThread = NULL;
    }
}

UINT Drv_Setup_ThreadProc(LPVOID pParam)
{
    COrvellInstallDlg* pDlg = static_cast<COrvellInstallDlg*>(pParam);

    Debug_Print(_T("%s Enter \n"), _T("Drv_Setup_ThreadProc"));

    pDlg->Driver_Install();
    pDlg->Install_ports();
    Rescan_Devices();

    pDlg->Log_Message(_T("End of the driver installation! \n"), LOG_COLOR_DONE);
    pDlg->m_Progress.SetPos(100);

    AfxMessageBox(_T("The driver installation is complete. Setup will now exit."),
                  MB_OK | MB_ICONINFORMATION, 0);

    pDlg->Release_ThreadHandles();
    pDlg->CDialog::OnCancel();  // the dialog object is not used after this

    Debug_Print(_T("%s Exit \n"), _T("Drv_Setup_ThreadProc"));
    return 1;
}

UINT Drv_Del_ThreadProc(LPVOID pParam)
{
    COrvellInstallDlg* pDlg = static_cast<COrvellInstallDlg*>(pParam);

    Debug_Print(_T("%s Enter \n"), _T("Drv_Del_ThreadProc"));

    pDlg->Remove_COM();
    Sleep(1000);
    pDlg->Remove_PCI();
    Sleep(1000);
    Remove_OemInf();
    Delete_DrvFiles();
    Rescan_Devices();

    pDlg->m_Progress.SetPos(100);

    AfxMessageBox(_T("The driver Uninstallation was completed"), MB_OK | MB_ICONQUESTION, 0);

    pDlg->Release_ThreadHandles();
    pDlg->CDialog::OnCancel();  // the dialog object is not used after this

    Debug_Print(_T("%s Exit \n"), _T("Drv_Del_ThreadProc"));
    return 1;
}
