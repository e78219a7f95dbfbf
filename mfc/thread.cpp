// Thread objects: worker threads started through AfxBeginThread, self-deleting by default.
#include <afxwin.h>

#include "mfc_state.h"

using afx::thread_state;

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

CWinThread::CWinThread() : m_pfnThreadProc(nullptr), m_pThreadParams(nullptr) {
    CommonConstruct();
}

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam) {
    CommonConstruct();
}

void CWinThread::CommonConstruct() {
    m_pMainWnd = nullptr;
    m_pActiveWnd = nullptr;
    m_bAutoDelete = TRUE;
    m_hThread = nullptr;
    m_nThreadID = 0;
    m_msgCur = MSG{};
}

CWinThread::~CWinThread() {
    if (m_hThread != nullptr)
        ::CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize,
                              LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    if (m_hThread != nullptr)
        return FALSE;
    if (m_pMainWnd == nullptr) {
        CWinApp* app = AfxGetApp();
        if (app != nullptr)
            m_pMainWnd = app->m_pMainWnd;
    }
    // The thread waits until the object knows its handle.
    m_hThread = ::CreateThread(lpSecurityAttrs, nStackSize, ThreadEntry, this,
                               dwCreateFlags | CREATE_SUSPENDED, &m_nThreadID);
    if (m_hThread == nullptr)
        return FALSE;
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        ::ResumeThread(m_hThread);
    return TRUE;
}

DWORD WINAPI CWinThread::ThreadEntry(LPVOID pParam) {
    auto* thread = static_cast<CWinThread*>(pParam);
    afx::ThreadState& state = thread_state();
    state.thread = thread;
    UINT result;
    if (thread->m_pfnThreadProc != nullptr) {
        result = thread->m_pfnThreadProc(thread->m_pThreadParams);
    } else if (thread->InitInstance()) {
        result = static_cast<UINT>(thread->Run());
    } else {
        result = static_cast<UINT>(thread->ExitInstance());
    }
    state.thread = nullptr;
    thread->Delete();
    return result;
}

int CWinThread::GetThreadPriority() {
    return ::GetThreadPriority(m_hThread);
}

BOOL CWinThread::SetThreadPriority(int nPriority) {
    return ::SetThreadPriority(m_hThread, nPriority);
}

DWORD CWinThread::ResumeThread() {
    return ::ResumeThread(m_hThread);
}

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostThreadMessageW(m_nThreadID, message, wParam, lParam);
}

BOOL CWinThread::InitInstance() {
    return FALSE;
}

int CWinThread::Run() {
    m_bInRun = TRUE;
    for (;;) {
        BOOL got = ::GetMessageW(&m_msgCur, nullptr, 0, 0);
        if (got == 0 || got == -1)
            break;
        if (!PreTranslateMessage(&m_msgCur)) {
            ::TranslateMessage(&m_msgCur);
            ::DispatchMessageW(&m_msgCur);
        }
    }
    m_bInRun = FALSE;
    return ExitInstance();
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
    // A modeless dialog as the main window gets its keyboard interface.
    if (m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != nullptr &&
        dynamic_cast<CDialog*>(m_pMainWnd) != nullptr) {
        return ::IsDialogMessageW(m_pMainWnd->m_hWnd, pMsg);
    }
    return FALSE;
}

BOOL CWinThread::OnIdle(LONG) {
    return FALSE;
}

int CWinThread::ExitInstance() {
    return static_cast<int>(m_msgCur.wParam);
}

CWnd* CWinThread::GetMainWnd() {
    return m_pMainWnd;
}

void CWinThread::Delete() {
    if (m_bAutoDelete)
        delete this;
}

CWinThread* AFXAPI AfxGetThread() {
    CWinThread* thread = thread_state().thread;
    return thread != nullptr ? thread : AfxGetApp();
}

CWinThread* AFXAPI AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority,
                                  UINT nStackSize, DWORD dwCreateFlags,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    auto* thread = new CWinThread(pfnThreadProc, pParam);
    if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        DWORD error = ::GetLastError();
        thread->Delete();
        ::SetLastError(error);
        return nullptr;
    }
    thread->SetThreadPriority(nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        thread->ResumeThread();
    // From here on the thread may already have ended and deleted the object.
    return thread;
}
