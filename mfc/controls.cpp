// Control wrappers: every operation is one synchronous message to the control's window.
#include <afxcmn.h>
#include <afxwin.h>

namespace {

template <class T>
LPARAM ptr(T* p) {
    return reinterpret_cast<LPARAM>(p);
}

}  // namespace

// ---- CButton ----------------------------------------------------------------------------------

CButton::CButton() = default;
CButton::~CButton() = default;

UINT CButton::GetState() const {
    return static_cast<UINT>(::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0));
}

void CButton::SetState(BOOL bHighlight) {
    ::SendMessageW(m_hWnd, BM_SETSTATE, bHighlight, 0);
}

int CButton::GetCheck() const {
    return static_cast<int>(::SendMessageW(m_hWnd, BM_GETCHECK, 0, 0));
}

void CButton::SetCheck(int nCheck) {
    ::SendMessageW(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(nCheck), 0);
}

UINT CButton::GetButtonStyle() const {
    return static_cast<UINT>(::GetWindowLongW(m_hWnd, GWL_STYLE)) & 0xFFFF;
}

void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) {
    ::SendMessageW(m_hWnd, BM_SETSTYLE, nStyle, bRedraw);
}

HICON CButton::SetIcon(HICON hIcon) {
    return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, BM_SETIMAGE, IMAGE_ICON, ptr(hIcon)));
}

HICON CButton::GetIcon() const {
    return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, BM_GETIMAGE, IMAGE_ICON, 0));
}

// ---- CProgressCtrl ----------------------------------------------------------------------------

CProgressCtrl::CProgressCtrl() = default;
CProgressCtrl::~CProgressCtrl() = default;

void CProgressCtrl::SetRange(short nLower, short nUpper) {
    ::SendMessageW(m_hWnd, PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper));
}

void CProgressCtrl::SetRange32(int nLower, int nUpper) {
    ::SendMessageW(m_hWnd, PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper);
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
    PBRANGE range{0, 0};
    ::SendMessageW(m_hWnd, PBM_GETRANGE, FALSE, ptr(&range));
    nLower = range.iLow;
    nUpper = range.iHigh;
}

int CProgressCtrl::SetPos(int nPos) {
    return static_cast<int>(
        ::SendMessageW(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(static_cast<INT_PTR>(nPos)), 0));
}

int CProgressCtrl::GetPos() const {
    return static_cast<int>(::SendMessageW(m_hWnd, PBM_GETPOS, 0, 0));
}

int CProgressCtrl::OffsetPos(int nPos) {
    return static_cast<int>(
        ::SendMessageW(m_hWnd, PBM_DELTAPOS, static_cast<WPARAM>(static_cast<INT_PTR>(nPos)), 0));
}

int CProgressCtrl::SetStep(int nStep) {
    return static_cast<int>(
        ::SendMessageW(m_hWnd, PBM_SETSTEP, static_cast<WPARAM>(static_cast<INT_PTR>(nStep)), 0));
}

int CProgressCtrl::StepIt() {
    return static_cast<int>(::SendMessageW(m_hWnd, PBM_STEPIT, 0, 0));
}

COLORREF CProgressCtrl::SetBarColor(COLORREF clrBar) {
    return static_cast<COLORREF>(::SendMessageW(m_hWnd, PBM_SETBARCOLOR, 0, clrBar));
}

COLORREF CProgressCtrl::SetBkColor(COLORREF clrNew) {
    return static_cast<COLORREF>(::SendMessageW(m_hWnd, PBM_SETBKCOLOR, 0, clrNew));
}

int CProgressCtrl::SetState(int iState) {
    return static_cast<int>(::SendMessageW(m_hWnd, PBM_SETSTATE, static_cast<WPARAM>(iState), 0));
}

int CProgressCtrl::GetState() const {
    return static_cast<int>(::SendMessageW(m_hWnd, PBM_GETSTATE, 0, 0));
}

// ---- CRichEditCtrl ----------------------------------------------------------------------------

CRichEditCtrl::CRichEditCtrl() = default;
CRichEditCtrl::~CRichEditCtrl() = default;

void CRichEditCtrl::SetSel(long nStartChar, long nEndChar) {
    CHARRANGE range{static_cast<LONG>(nStartChar), static_cast<LONG>(nEndChar)};
    ::SendMessageW(m_hWnd, EM_EXSETSEL, 0, ptr(&range));
}

void CRichEditCtrl::SetSel(CHARRANGE& cr) {
    ::SendMessageW(m_hWnd, EM_EXSETSEL, 0, ptr(&cr));
}

void CRichEditCtrl::GetSel(long& nStartChar, long& nEndChar) const {
    CHARRANGE range{0, 0};
    ::SendMessageW(m_hWnd, EM_EXGETSEL, 0, ptr(&range));
    nStartChar = range.cpMin;
    nEndChar = range.cpMax;
}

void CRichEditCtrl::GetSel(CHARRANGE& cr) const {
    ::SendMessageW(m_hWnd, EM_EXGETSEL, 0, ptr(&cr));
}

CString CRichEditCtrl::GetSelText() const {
    CHARRANGE range{0, 0};
    ::SendMessageW(m_hWnd, EM_EXGETSEL, 0, ptr(&range));
    CString text;
    const int length = range.cpMax > range.cpMin ? range.cpMax - range.cpMin : 0;
    LPTSTR buffer = text.GetBufferSetLength(length);
    int copied = static_cast<int>(::SendMessageW(m_hWnd, EM_GETSELTEXT, 0, ptr(buffer)));
    text.ReleaseBuffer(copied);
    return text;
}

void CRichEditCtrl::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo) {
    ::SendMessageW(m_hWnd, EM_REPLACESEL, static_cast<WPARAM>(bCanUndo), ptr(lpszNewText));
}

DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT& cf) const {
    cf.cbSize = sizeof(CHARFORMAT);
    return static_cast<DWORD>(::SendMessageW(m_hWnd, EM_GETCHARFORMAT, SCF_SELECTION, ptr(&cf)));
}

DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT2& cf) const {
    cf.cbSize = sizeof(CHARFORMAT2);
    return static_cast<DWORD>(::SendMessageW(m_hWnd, EM_GETCHARFORMAT, SCF_SELECTION, ptr(&cf)));
}

BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT& cf) {
    return static_cast<BOOL>(::SendMessageW(m_hWnd, EM_SETCHARFORMAT, SCF_SELECTION, ptr(&cf)));
}

BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT2& cf) {
    return static_cast<BOOL>(::SendMessageW(m_hWnd, EM_SETCHARFORMAT, SCF_SELECTION, ptr(&cf)));
}

DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT& cf) const {
    cf.cbSize = sizeof(CHARFORMAT);
    return static_cast<DWORD>(::SendMessageW(m_hWnd, EM_GETCHARFORMAT, SCF_DEFAULT, ptr(&cf)));
}

DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT2& cf) const {
    cf.cbSize = sizeof(CHARFORMAT2);
    return static_cast<DWORD>(::SendMessageW(m_hWnd, EM_GETCHARFORMAT, SCF_DEFAULT, ptr(&cf)));
}

BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT& cf) {
    return static_cast<BOOL>(::SendMessageW(m_hWnd, EM_SETCHARFORMAT, SCF_DEFAULT, ptr(&cf)));
}

BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT2& cf) {
    return static_cast<BOOL>(::SendMessageW(m_hWnd, EM_SETCHARFORMAT, SCF_DEFAULT, ptr(&cf)));
}

void CRichEditCtrl::LineScroll(int nLines, int nChars) {
    ::SendMessageW(m_hWnd, EM_LINESCROLL, static_cast<WPARAM>(static_cast<INT_PTR>(nChars)),
                   nLines);
}

int CRichEditCtrl::GetFirstVisibleLine() const {
    return static_cast<int>(::SendMessageW(m_hWnd, EM_GETFIRSTVISIBLELINE, 0, 0));
}

int CRichEditCtrl::GetLineCount() const {
    return static_cast<int>(::SendMessageW(m_hWnd, EM_GETLINECOUNT, 0, 0));
}

int CRichEditCtrl::LineIndex(int nLine) const {
    return static_cast<int>(
        ::SendMessageW(m_hWnd, EM_LINEINDEX, static_cast<WPARAM>(static_cast<INT_PTR>(nLine)), 0));
}

int CRichEditCtrl::LineLength(int nLine) const {
    return static_cast<int>(
        ::SendMessageW(m_hWnd, EM_LINELENGTH, static_cast<WPARAM>(static_cast<INT_PTR>(nLine)), 0));
}

long CRichEditCtrl::LineFromChar(long nIndex) const {
    return static_cast<long>(::SendMessageW(m_hWnd, EM_EXLINEFROMCHAR, 0, nIndex));
}

long CRichEditCtrl::GetTextLength() const {
    return static_cast<long>(::SendMessageW(m_hWnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL CRichEditCtrl::SetReadOnly(BOOL bReadOnly) {
    return static_cast<BOOL>(::SendMessageW(m_hWnd, EM_SETREADONLY, bReadOnly, 0));
}

void CRichEditCtrl::LimitText(long nChars) {
    ::SendMessageW(m_hWnd, EM_EXLIMITTEXT, 0, nChars);
}

long CRichEditCtrl::GetLimitText() const {
    return static_cast<long>(::SendMessageW(m_hWnd, EM_GETLIMITTEXT, 0, 0));
}

DWORD CRichEditCtrl::GetEventMask() const {
    return static_cast<DWORD>(::SendMessageW(m_hWnd, EM_GETEVENTMASK, 0, 0));
}

DWORD CRichEditCtrl::SetEventMask(DWORD dwEventMask) {
    return static_cast<DWORD>(::SendMessageW(m_hWnd, EM_SETEVENTMASK, 0, dwEventMask));
}

COLORREF CRichEditCtrl::SetBackgroundColor(BOOL bSysColor, COLORREF cr) {
    return static_cast<COLORREF>(::SendMessageW(m_hWnd, EM_SETBKGNDCOLOR, bSysColor, cr));
}

void CRichEditCtrl::HideSelection(BOOL bHide, BOOL bPerm) {
    ::SendMessageW(m_hWnd, EM_HIDESELECTION, bHide, bPerm);
}

BOOL CRichEditCtrl::CanUndo() const {
    return static_cast<BOOL>(::SendMessageW(m_hWnd, EM_CANUNDO, 0, 0));
}

BOOL CRichEditCtrl::Undo() {
    return static_cast<BOOL>(::SendMessageW(m_hWnd, EM_UNDO, 0, 0));
}

void CRichEditCtrl::EmptyUndoBuffer() {
    ::SendMessageW(m_hWnd, EM_EMPTYUNDOBUFFER, 0, 0);
}

BOOL CRichEditCtrl::GetModify() const {
    return static_cast<BOOL>(::SendMessageW(m_hWnd, EM_GETMODIFY, 0, 0));
}

void CRichEditCtrl::SetModify(BOOL bModified) {
    ::SendMessageW(m_hWnd, EM_SETMODIFY, bModified, 0);
}
