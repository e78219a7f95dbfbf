// Wrappers of the common controls and the rich edit control. Every operation is one synchronous
// SendMessageW to the control's window (from another thread, a cross-thread send).
#pragma once

#include <afxwin.h>
#include <commctrl.h>
#include <richedit.h>

class CProgressCtrl : public CWnd {
public:
    CProgressCtrl();
    ~CProgressCtrl() override;

    // PBM_SETRANGE with MAKELPARAM(nLower, nUpper).
    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper);
    void GetRange(int& nLower, int& nUpper) const;
    // PBM_SETPOS; returns the previous position.
    int SetPos(int nPos);
    int GetPos() const;
    int OffsetPos(int nPos);
    int SetStep(int nStep);
    int StepIt();
    COLORREF SetBarColor(COLORREF clrBar);
    COLORREF SetBkColor(COLORREF clrNew);
    int SetState(int iState);
    int GetState() const;
};

class CRichEditCtrl : public CWnd {
public:
    CRichEditCtrl();
    ~CRichEditCtrl() override;

    // EM_EXSETSEL.
    void SetSel(long nStartChar, long nEndChar);
    void SetSel(CHARRANGE& cr);
    // EM_EXGETSEL.
    void GetSel(long& nStartChar, long& nEndChar) const;
    void GetSel(CHARRANGE& cr) const;
    CString GetSelText() const;
    // EM_REPLACESEL with wParam bCanUndo.
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);

    // EM_GETCHARFORMAT / EM_SETCHARFORMAT of the selection (SCF_SELECTION) or of the default
    // format (SCF_DEFAULT). The getters set cbSize themselves and return the mask.
    DWORD GetSelectionCharFormat(CHARFORMAT& cf) const;
    DWORD GetSelectionCharFormat(CHARFORMAT2& cf) const;
    BOOL SetSelectionCharFormat(CHARFORMAT& cf);
    BOOL SetSelectionCharFormat(CHARFORMAT2& cf);
    DWORD GetDefaultCharFormat(CHARFORMAT& cf) const;
    DWORD GetDefaultCharFormat(CHARFORMAT2& cf) const;
    BOOL SetDefaultCharFormat(CHARFORMAT& cf);
    BOOL SetDefaultCharFormat(CHARFORMAT2& cf);

    // EM_LINESCROLL: wParam nChars, lParam nLines.
    void LineScroll(int nLines, int nChars = 0);
    int GetFirstVisibleLine() const;
    int GetLineCount() const;
    int LineIndex(int nLine = -1) const;
    int LineLength(int nLine = -1) const;
    long LineFromChar(long nIndex) const;
    long GetTextLength() const;
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    void LimitText(long nChars = 0);
    long GetLimitText() const;
    DWORD GetEventMask() const;
    DWORD SetEventMask(DWORD dwEventMask);
    COLORREF SetBackgroundColor(BOOL bSysColor, COLORREF cr);
    void HideSelection(BOOL bHide, BOOL bPerm);
    BOOL CanUndo() const;
    BOOL Undo();
    void EmptyUndoBuffer();
    BOOL GetModify() const;
    void SetModify(BOOL bModified = TRUE);
};
