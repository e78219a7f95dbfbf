// Progress.cpp : the progress count and the dialog's device-change watch.
#include "pch.h"

#include "OrvellInstallDlg.h"

// Advances the count by a step under g_csProgress and shows it. The bar is sent the new count
// after the lock is left: a worker waiting on that send while holding the lock would wait for the
// dialog's thread, which takes the lock itself.
void COrvellInstallDlg::Advance_Progress(int nStep, BOOL bOnlyDuringRun)
{
    EnterCriticalSection(&g_csProgress);
    int nCount = m_nProgress;
    if (bOnlyDuringRun && nCount == 0)
    {
        // No run has started yet.
        LeaveCriticalSection(&g_csProgress);
        return;
    }
    nCount += nStep;
    m_nProgress = nCount;
    LeaveCriticalSection(&g_csProgress);

    m_Progress.SetPos(nCount);
}

// Counts COM-port arrivals during an install run and port removals during an uninstall run;
// every message goes on to the base class unchanged.
LRESULT COrvellInstallDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DEVICECHANGE)
    {
        int nModeNeeded = MODE_IDLE;
        if (wParam == DBT_DEVICEARRIVAL)
            nModeNeeded = MODE_INSTALL;
        else if (wParam == DBT_DEVICEREMOVECOMPLETE)
            nModeNeeded = MODE_UNINSTALL;

        if (nModeNeeded != MODE_IDLE)
        {
            PDEV_BROADCAST_HDR pHdr = reinterpret_cast<PDEV_BROADCAST_HDR>(lParam);
            if (pHdr != NULL && pHdr->dbch_devicetype == DBT_DEVTYP_PORT && m_nMode == nModeNeeded)
                Advance_Progress(5, TRUE);
        }
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
