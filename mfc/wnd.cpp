// Command targets and message maps, window objects and their window procedure, menus and
// device contexts.
#include <afxwin.h>

#include "framework_events.h"
#include "mfc_state.h"

using afx::ProcessState;
using afx::thread_state;

namespace {

// Walks a message map and its bases; the first entry that matches wins.
template <class Match>
const AFX_MSGMAP_ENTRY* find_entry(const AFX_MSGMAP* map, Match match) {
    for (; map != nullptr; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nSig != AfxSig_end; ++entry) {
            if (match(*entry))
                return entry;
        }
    }
    return nullptr;
}

LONG_PTR as_long_ptr(WNDPROC proc) {
    return reinterpret_cast<LONG_PTR>(proc);
}

// The top-level window that should own a modal window: pParent's, else the calling thread's main
// window's.
HWND safe_owner(CWnd* pParent) {
    HWND hwnd = pParent != nullptr ? pParent->m_hWnd : nullptr;
    if (hwnd == nullptr) {
        CWnd* main = AfxGetMainWnd();
        hwnd = main != nullptr ? main->m_hWnd : nullptr;
    }
    if (hwnd == nullptr || !::IsWindow(hwnd))
        return nullptr;
    HWND root = ::GetAncestor(hwnd, GA_ROOT);
    return root != nullptr ? root : hwnd;
}

}  // namespace

// ---- CCmdTarget -------------------------------------------------------------------------------

const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void*, AFX_CMDHANDLERINFO*) {
    const UINT id = static_cast<WORD>(nID);
    const UINT code = static_cast<WORD>(nCode);
    const AFX_MSGMAP_ENTRY* entry = find_entry(GetMessageMap(), [&](const AFX_MSGMAP_ENTRY& e) {
        return e.nMessage == WM_COMMAND && e.nCode == code && id >= e.nID && id <= e.nLastID;
    });
    if (entry == nullptr)
        return FALSE;
    (this->*entry->pfn)();
    return TRUE;
}

// ---- CWnd: objects and windows ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

WNDPROC AFXAPI AfxGetAfxWndProc() {
    return AfxWndProc;
}

CWnd::CWnd() : m_hWnd(nullptr), m_pfnSuper(nullptr) {}

namespace {

// An object that goes is nobody's main or active window any more.
void forget_main_window(CWnd* wnd) {
    CWinThread* thread = AfxGetThread();
    if (thread != nullptr) {
        if (thread->m_pMainWnd == wnd)
            thread->m_pMainWnd = nullptr;
        if (thread->m_pActiveWnd == wnd)
            thread->m_pActiveWnd = nullptr;
    }
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app != thread) {
        if (app->m_pMainWnd == wnd)
            app->m_pMainWnd = nullptr;
        if (app->m_pActiveWnd == wnd)
            app->m_pActiveWnd = nullptr;
    }
}

}  // namespace

CWnd::~CWnd() {
    forget_main_window(this);
    if (m_hWnd == nullptr)
        return;
    ProcessState& state = ProcessState::current();
    if (state.permanent(m_hWnd) != this)
        return;
    // A window still attached goes with its object when the object's thread owns it; otherwise
    // it gets its own procedure back.
    if (::IsWindow(m_hWnd) &&
        ::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId()) {
        ::DestroyWindow(m_hWnd);
        if (m_hWnd == nullptr)
            return;
    }
    if (m_pfnSuper != nullptr && ::IsWindow(m_hWnd) &&
        ::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC) == as_long_ptr(AfxWndProc)) {
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, as_long_ptr(m_pfnSuper));
    }
    state.detach(m_hWnd);
    m_hWnd = nullptr;
}

CWnd* PASCAL CWnd::FromHandle(HWND hWnd) {
    if (hWnd == nullptr)
        return nullptr;
    ProcessState& state = ProcessState::current();
    if (CWnd* wnd = state.permanent(hWnd))
        return wnd;
    return state.temporary_window(hWnd);
}

CWnd* PASCAL CWnd::FromHandlePermanent(HWND hWnd) {
    return hWnd == nullptr ? nullptr : ProcessState::current().permanent(hWnd);
}

BOOL CWnd::Attach(HWND hWndNew) {
    if (hWndNew == nullptr || m_hWnd != nullptr || !::IsWindow(hWndNew))
        return FALSE;
    if (!ProcessState::current().attach(hWndNew, this))
        return FALSE;
    m_hWnd = hWndNew;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    if (hWnd != nullptr) {
        ProcessState& state = ProcessState::current();
        if (state.permanent(hWnd) == this)
            state.detach(hWnd);
    }
    m_hWnd = nullptr;
    return hWnd;
}

void CWnd::SubclassAttached(HWND hWnd) {
    if (!ProcessState::current().attach(hWnd, this))
        return;
    m_hWnd = hWnd;
    auto previous =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, as_long_ptr(AfxWndProc)));
    if (previous != AfxWndProc)
        m_pfnSuper = previous;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!Attach(hWnd))
        return FALSE;
    PreSubclassWindow();
    auto previous =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, as_long_ptr(AfxWndProc)));
    if (previous == nullptr) {
        Detach();
        return FALSE;
    }
    if (previous != AfxWndProc)
        m_pfnSuper = previous;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (pParent == nullptr)
        return FALSE;
    HWND control = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
    return control != nullptr && SubclassWindow(control);
}

HWND CWnd::UnsubclassWindow() {
    if (m_hWnd != nullptr && m_pfnSuper != nullptr) {
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, as_long_ptr(m_pfnSuper));
    }
    m_pfnSuper = nullptr;
    return Detach();
}

void CWnd::DetachOnNcDestroy() {
    HWND hWnd = m_hWnd;
    if (m_pfnSuper != nullptr &&
        ::GetWindowLongPtrW(hWnd, GWLP_WNDPROC) == as_long_ptr(AfxWndProc)) {
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, as_long_ptr(m_pfnSuper));
    }
    ProcessState::current().detach(hWnd);
    m_hWnd = nullptr;
    m_pfnSuper = nullptr;

    // A main window that goes is no longer anybody's main window; the application's, while its
    // message loop runs, ends that loop.
    CWinApp* app = AfxGetApp();
    const bool ends_run = app != nullptr && app->m_pMainWnd == this &&
                          AfxWndInternals::in_run(*app) &&
                          app->m_nThreadID == ::GetCurrentThreadId();
    forget_main_window(this);
    if (ends_run)
        ::PostQuitMessage(0);
    PostNcDestroy();
}

CWnd* PASCAL CWnd::GetSafeOwner(CWnd* pParent, HWND* pWndTop) {
    HWND owner = safe_owner(pParent);
    if (pWndTop != nullptr)
        *pWndTop = owner;
    return FromHandle(owner);
}

BOOL CWnd::DestroyWindow() {
    if (m_hWnd == nullptr)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

// ---- CWnd: message handling -------------------------------------------------------------------

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    ProcessState& state = ProcessState::current();
    CWnd* wnd = state.permanent(hWnd);
    if (wnd == nullptr)
        return ::DefWindowProcW(hWnd, nMsg, wParam, lParam);

    afx::ThreadState& thread = thread_state();
    const MSG outer = thread.current_message;
    MSG current{};
    current.hwnd = hWnd;
    current.message = nMsg;
    current.wParam = wParam;
    current.lParam = lParam;
    thread.current_message = current;
    if (nMsg == WM_DESTROY)
        afx::events::window_destroying(hWnd);
    LRESULT result = wnd->WindowProc(nMsg, wParam, lParam);
    if (nMsg == WM_NCDESTROY && state.permanent(hWnd) == wnd) {
        AfxWndInternals::detach_on_nc_destroy(*wnd);
    }
    thread.current_message = outer;
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT result = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        result = 1;
    } else {
        const AFX_MSGMAP_ENTRY* entry = find_entry(GetMessageMap(), [&](const AFX_MSGMAP_ENTRY& e) {
            return e.nMessage == message && e.nCode == 0 && e.nID == 0;
        });
        if (entry == nullptr)
            return FALSE;
        switch (entry->nSig) {
            case AfxSig_vv:
                (this->*AfxMsgMapCall<void (CWnd::*)()>(entry->pfn))();
                break;
            case AfxSig_vwl:
                (this->*AfxMsgMapCall<void (CWnd::*)(UINT, LPARAM)>(entry->pfn))(
                    static_cast<UINT>(wParam), lParam);
                break;
            case AfxSig_hv:
                result = reinterpret_cast<LRESULT>(
                    (this->*AfxMsgMapCall<HCURSOR (CWnd::*)()>(entry->pfn))());
                break;
            case AfxSig_lwl:
                result = (this->*AfxMsgMapCall<LRESULT (CWnd::*)(WPARAM, LPARAM)>(entry->pfn))(
                    wParam, lParam);
                break;
            case AfxSig_bHELPINFO:
                result = (this->*AfxMsgMapCall<BOOL (CWnd::*)(HELPINFO*)>(entry->pfn))(
                    reinterpret_cast<HELPINFO*>(lParam));
                break;
            default:
                return FALSE;
        }
    }
    if (pResult != nullptr)
        *pResult = result;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    // Menus (code 0) and accelerators (code 1) send commands; controls send notifications.
    if (lParam == 0)
        nCode = CN_COMMAND;
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper != nullptr)
        return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    const MSG& current = thread_state().current_message;
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

void CWnd::PreSubclassWindow() {}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

void CWnd::PostNcDestroy() {}

void CWnd::OnPaint() {
    Default();
}

void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}

HCURSOR CWnd::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(Default());
}

void CWnd::OnDestroy() {
    Default();
}

void CWnd::OnClose() {
    Default();
}

BOOL CWnd::OnHelpInfo(HELPINFO*) {
    if (!(GetStyle() & WS_CHILD)) {
        CWnd* main = AfxGetMainWnd();
        const bool plain_f1 = ::GetKeyState(VK_SHIFT) >= 0 && ::GetKeyState(VK_CONTROL) >= 0 &&
                              ::GetKeyState(VK_MENU) >= 0;
        if (main != nullptr && main->m_hWnd != nullptr && plain_f1) {
            main->SendMessage(WM_COMMAND, ID_HELP);
            return TRUE;
        }
    }
    return static_cast<BOOL>(Default());
}

// ---- CWnd: operations -------------------------------------------------------------------------

DWORD CWnd::GetStyle() const {
    return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE));
}

DWORD CWnd::GetExStyle() const {
    return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE));
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD style = GetStyle();
    DWORD changed = (style & ~dwRemove) | dwAdd;
    if (changed == style)
        return FALSE;
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
    if (nFlags != 0) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    }
    return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

void CWnd::SetWindowText(LPCTSTR lpszString) {
    ::SetWindowTextW(m_hWnd, lpszString);
}

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowTextW(m_hWnd, lpszStringBuf, nMaxCount);
}

void CWnd::GetWindowText(CString& rString) const {
    int length = ::GetWindowTextLengthW(m_hWnd);
    LPTSTR buffer = rString.GetBufferSetLength(length);
    ::GetWindowTextW(m_hWnd, buffer, length + 1);
    rString.ReleaseBuffer();
}

int CWnd::GetWindowTextLength() const {
    return ::GetWindowTextLengthW(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    return ::EnableWindow(m_hWnd, bEnable);
}

BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}

BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::IsIconic() const {
    return ::IsIconic(m_hWnd);
}

BOOL CWnd::IsZoomed() const {
    return ::IsZoomed(m_hWnd);
}

BOOL CWnd::ShowWindow(int nCmdShow) {
    return ::ShowWindow(m_hWnd, nCmdShow);
}

void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}

void CWnd::Invalidate(BOOL bErase) {
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) {
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}

void CWnd::ValidateRect(LPCRECT lpRect) {
    ::ValidateRect(m_hWnd, lpRect);
}

void CWnd::GetClientRect(LPRECT lpRect) const {
    ::GetClientRect(m_hWnd, lpRect);
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
    ::GetWindowRect(m_hWnd, lpRect);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
    MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left,
               lpRect->bottom - lpRect->top, bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    return ::SetWindowPos(m_hWnd, pWndInsertAfter != nullptr ? pWndInsertAfter->m_hWnd : nullptr, x,
                          y, cx, cy, nFlags);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    RECT rect;
    ::GetWindowRect(m_hWnd, &rect);
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    const bool child = (GetStyle() & WS_CHILD) != 0;
    RECT centre_on{};  // a child's parent's client area, or an owner's window, or the work area
    RECT area{};       // what a top-level window is kept inside: its monitor's work area
    if (child) {
        ::GetClientRect(::GetParent(m_hWnd), &centre_on);
    } else {
        HWND owner =
            pAlternateOwner != nullptr ? pAlternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
        if (owner != nullptr && (!::IsWindowVisible(owner) || ::IsIconic(owner)))
            owner = nullptr;
        // The work area leaves out the taskbar: a window centred on the screen could lie
        // partly under it.
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        HMONITOR on =
            ::MonitorFromWindow(owner != nullptr ? owner : m_hWnd, MONITOR_DEFAULTTONEAREST);
        if (on != nullptr && ::GetMonitorInfoW(on, &monitor)) {
            area = monitor.rcWork;
        } else {
            area = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        }
        centre_on = area;
        if (owner != nullptr)
            ::GetWindowRect(owner, &centre_on);
    }
    LONG x = centre_on.left + ((centre_on.right - centre_on.left) - width) / 2;
    LONG y = centre_on.top + ((centre_on.bottom - centre_on.top) - height) / 2;
    if (!child) {
        // Centred on an owner near an edge, the window still stays inside the work area.
        if (x + width > area.right)
            x = area.right - width;
        if (x < area.left)
            x = area.left;
        if (y + height > area.bottom)
            y = area.bottom - height;
        if (y < area.top)
            y = area.top;
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const {
    ::ClientToScreen(m_hWnd, lpPoint);
}

void CWnd::ClientToScreen(LPRECT lpRect) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const {
    ::ScreenToClient(m_hWnd, lpPoint);
}

void CWnd::ScreenToClient(LPRECT lpRect) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    return reinterpret_cast<HICON>(::SendMessageW(
        m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
    return reinterpret_cast<HICON>(
        ::SendMessageW(m_hWnd, WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0));
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const {
    HMENU menu = ::GetSystemMenu(m_hWnd, bRevert);
    return menu != nullptr ? CMenu::FromHandle(menu) : nullptr;
}

CMenu* CWnd::GetMenu() const {
    HMENU menu = ::GetMenu(m_hWnd);
    return menu != nullptr ? CMenu::FromHandle(menu) : nullptr;
}

CWnd* CWnd::GetDlgItem(int nID) const {
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

void CWnd::GetDlgItem(int nID, HWND* phWnd) const {
    *phWnd = ::GetDlgItem(m_hWnd, nID);
}

int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString) {
    ::SetDlgItemTextW(m_hWnd, nID, lpszString);
}

int CWnd::GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const {
    return static_cast<int>(::GetDlgItemTextW(m_hWnd, nID, lpStr, nMaxCount));
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
    rString.Empty();
    HWND item = ::GetDlgItem(m_hWnd, nID);
    if (item == nullptr)
        return 0;
    int length = ::GetWindowTextLengthW(item);
    LPTSTR buffer = rString.GetBufferSetLength(length);
    ::GetWindowTextW(item, buffer, length + 1);
    rString.ReleaseBuffer();
    return rString.GetLength();
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendDlgItemMessageW(m_hWnd, nID, message, wParam, lParam);
}

CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::GetTopLevelParent() const {
    return FromHandle(::GetAncestor(m_hWnd, GA_ROOT));
}

CWnd* CWnd::SetFocus() {
    return FromHandle(::SetFocus(m_hWnd));
}

CWnd* PASCAL CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse,
                        void(CALLBACK* lpfnTimer)(HWND, UINT, UINT_PTR, DWORD)) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    return ::KillTimer(m_hWnd, nIDEvent);
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
    return ::MessageBoxW(m_hWnd, lpszText, lpszCaption != nullptr ? lpszCaption : AfxGetAppName(),
                         nType);
}

// ---- CMenu ------------------------------------------------------------------------------------

CMenu::CMenu() : m_hMenu(nullptr) {}

CMenu::~CMenu() {
    DestroyMenu();
}

BOOL CMenu::CreateMenu() {
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu() {
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::DestroyMenu() {
    if (m_hMenu == nullptr)
        return FALSE;
    return ::DestroyMenu(Detach());
}

BOOL CMenu::Attach(HMENU hMenu) {
    if (hMenu == nullptr || m_hMenu != nullptr)
        return FALSE;
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    return menu;
}

CMenu* PASCAL CMenu::FromHandle(HMENU hMenu) {
    return hMenu == nullptr ? nullptr : ProcessState::current().temporary_menu(hMenu);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    return ::AppendMenuW(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    return ::InsertMenuW(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    return ::ModifyMenuW(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
    return ::DeleteMenu(m_hMenu, nPosition, nFlags);
}

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) {
    return ::RemoveMenu(m_hMenu, nPosition, nFlags);
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
    return static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable));
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
    return static_cast<UINT>(::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck));
}

UINT CMenu::GetMenuItemCount() const {
    return static_cast<UINT>(::GetMenuItemCount(m_hMenu));
}

UINT CMenu::GetMenuItemID(int nPos) const {
    return ::GetMenuItemID(m_hMenu, nPos);
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
    return ::GetMenuState(m_hMenu, nID, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, LPTSTR lpString, int nMaxCount, UINT nFlags) const {
    return ::GetMenuStringW(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
    int length = ::GetMenuStringW(m_hMenu, nIDItem, nullptr, 0, nFlags);
    if (length <= 0) {
        rString.Empty();
        return 0;
    }
    LPTSTR buffer = rString.GetBufferSetLength(length);
    ::GetMenuStringW(m_hMenu, nIDItem, buffer, length + 1, nFlags);
    rString.ReleaseBuffer();
    return rString.GetLength();
}

CMenu* CMenu::GetSubMenu(int nPos) const {
    return FromHandle(::GetSubMenu(m_hMenu, nPos));
}

// ---- Device contexts --------------------------------------------------------------------------

CDC::CDC() : m_hDC(nullptr), m_hAttribDC(nullptr) {}

CDC::~CDC() = default;

BOOL CDC::Attach(HDC hDC) {
    if (hDC == nullptr || m_hDC != nullptr)
        return FALSE;
    m_hDC = hDC;
    m_hAttribDC = hDC;
    return TRUE;
}

HDC CDC::Detach() {
    HDC dc = m_hDC;
    m_hDC = nullptr;
    m_hAttribDC = nullptr;
    return dc;
}

CWnd* CDC::GetWindow() const {
    return CWnd::FromHandle(::WindowFromDC(m_hDC));
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) {
    return ::DrawIcon(m_hDC, x, y, hIcon);
}

BOOL CDC::DrawIcon(POINT point, HICON hIcon) {
    return ::DrawIcon(m_hDC, point.x, point.y, hIcon);
}

int CDC::DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
    return ::DrawTextW(m_hDC, lpszString, nCount, lpRect, nFormat);
}

int CDC::DrawText(const CString& str, LPRECT lpRect, UINT nFormat) {
    return ::DrawTextW(m_hDC, str, str.GetLength(), lpRect, nFormat);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_ps{}, m_hWnd(pWnd->m_hWnd) {
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
    ::EndPaint(m_hWnd, &m_ps);
    Detach();
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd != nullptr ? pWnd->m_hWnd : nullptr) {
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC() {
    ::ReleaseDC(m_hWnd, Detach());
}
