// Log_Message.cpp : the activity log.
#include "pch.h"

#include "OrvellInstallDlg.h"

// Appends a finished line at the very end of the log in the given colour; only the inserted text
// takes the colour.
void COrvellInstallDlg::Log_Message(LPCWSTR pszText, COLORREF crColor)
{
    CHARRANGE cr;
    cr.cpMin = -1;
    cr.cpMax = -1;

    CHARFORMAT cfSaved;
    ZeroMemory(&cfSaved, sizeof(cfSaved));
    cfSaved.cbSize = sizeof(CHARFORMAT);

    CHARFORMAT cfColor;
    ZeroMemory(&cfColor, sizeof(cfColor));
    cfColor.cbSize = sizeof(CHARFORMAT);
    cfColor.dwMask = CFM_COLOR;
    cfColor.dwEffects = 1;  // CFE_AUTOCOLOR clear, so crTextColor applies
    cfColor.crTextColor = crColor;

    m_Log.SetSel(cr);
    m_Log.GetSelectionCharFormat(cfSaved);
    m_Log.SetSelectionCharFormat(cfColor);
    m_Log.ReplaceSel(pszText, FALSE);
    cfSaved.cbSize = sizeof(CHARFORMAT);
    m_Log.SetSelectionCharFormat(cfSaved);
    m_Log.LineScroll(1, 0);
    ::InvalidateRect(m_Log.GetSafeHwnd(), NULL, TRUE);
}
