// The application object, the framework's entry and its global functions.
#include <afxdisp.h>
#include <afxwin.h>

#include <atomic>

#include "framework_events.h"
#include "mfc_state.h"

using afx::ProcessState;

namespace {

// The program's one application object, registered by its constructor during static
// initialisation.
std::atomic<CWinApp*> g_app{nullptr};

// The file name of a path without its folder and extension.
std::basic_string<WCHAR> base_name(const std::basic_string<WCHAR>& path) {
    size_t slash = path.find_last_of(TEXT("\\/:"));
    std::basic_string<WCHAR> name =
        slash == std::basic_string<WCHAR>::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind(TEXT('.'));
    if (dot != std::basic_string<WCHAR>::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::basic_string<WCHAR> module_path(HMODULE module) {
    std::basic_string<WCHAR> path(MAX_PATH, 0);
    for (;;) {
        DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

// ---- CWinApp ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName)
    : m_hInstance(nullptr),
      m_lpCmdLine(nullptr),
      m_nCmdShow(SW_SHOWNORMAL),
      m_pszAppName(nullptr),
      m_pszRegistryKey(nullptr),
      m_pszExeName(nullptr),
      m_pszHelpFilePath(nullptr),
      m_pszProfileName(nullptr) {
    if (lpszAppName != nullptr) {
        name_given_ = true;
        given_name_ = lpszAppName;
        app_name_ = given_name_;
        m_pszAppName = app_name_.c_str();
    }
    // The application is not started through AfxBeginThread and keeps no thread handle.
    m_bAutoDelete = FALSE;
    g_app.store(this);
}

CWinApp::~CWinApp() {
    // Runs at the process's exit: the platform may be gone, so nothing here calls it.
    CWinApp* self = this;
    g_app.compare_exchange_strong(self, nullptr);
}

void CWinApp::SetCurrentHandles(HINSTANCE hInstance, LPTSTR lpCmdLine, int nCmdShow) {
    m_hInstance = hInstance;
    m_lpCmdLine = lpCmdLine;
    m_nCmdShow = nCmdShow;
    m_nThreadID = ::GetCurrentThreadId();
    m_pMainWnd = nullptr;
    m_pActiveWnd = nullptr;
    m_msgCur = MSG{};

    std::basic_string<WCHAR> path = module_path(hInstance);
    exe_name_ = base_name(path);
    m_pszExeName = exe_name_.c_str();
    size_t dot = path.rfind(TEXT('.'));
    size_t slash = path.find_last_of(TEXT("\\/:"));
    if (dot != std::basic_string<WCHAR>::npos &&
        (slash == std::basic_string<WCHAR>::npos || dot > slash)) {
        path.erase(dot);
    }
    help_path_ = path + TEXT(".HLP");
    m_pszHelpFilePath = help_path_.c_str();

    if (name_given_) {
        app_name_ = given_name_;
    } else {
        CString title;
        app_name_ =
            title.LoadString(AFX_IDS_APP_TITLE) ? std::basic_string<WCHAR>(title) : exe_name_;
    }
    m_pszAppName = app_name_.c_str();

    registry_key_.clear();
    profile_name_.clear();
    m_pszRegistryKey = nullptr;
    m_pszProfileName = nullptr;
}

BOOL CWinApp::InitApplication() {
    return TRUE;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    return CWinThread::Run();
}

int CWinApp::ExitInstance() {
    return static_cast<int>(m_msgCur.wParam);
}

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT) {
    HWND owner = nullptr;
    CWnd::GetSafeOwner(nullptr, &owner);
    return ::MessageBoxW(owner, lpszPrompt, m_pszAppName != nullptr ? m_pszAppName : TEXT(""),
                         nType);
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
    registry_key_ = lpszRegistryKey != nullptr ? lpszRegistryKey : TEXT("");
    m_pszRegistryKey = registry_key_.c_str();
    profile_name_ = m_pszAppName != nullptr ? m_pszAppName : TEXT("");
    m_pszProfileName = profile_name_.c_str();
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey) {
    CString key;
    key.LoadString(nIDRegistryKey);
    SetRegistryKey(key);
}

HICON CWinApp::LoadIcon(LPCTSTR lpszResourceName) const {
    return ::LoadIconW(AfxGetResourceHandle(), lpszResourceName);
}

HICON CWinApp::LoadIcon(UINT nIDResource) const {
    return ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource));
}

HICON CWinApp::LoadStandardIcon(LPCTSTR lpszIconName) const {
    return ::LoadIconW(nullptr, lpszIconName);
}

HCURSOR CWinApp::LoadCursor(UINT nIDResource) const {
    return ::LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource));
}

HCURSOR CWinApp::LoadStandardCursor(LPCTSTR lpszCursorName) const {
    return ::LoadCursorW(nullptr, lpszCursorName);
}

void CWinApp::OnHelp() {
    afx::events::help_requested();
}

// ---- global functions -------------------------------------------------------------------------

CWinApp* AFXAPI AfxGetApp() {
    return g_app.load();
}

CWnd* AFXAPI AfxGetMainWnd() {
    CWinThread* thread = AfxGetThread();
    return thread != nullptr ? thread->GetMainWnd() : nullptr;
}

LPCTSTR AFXAPI AfxGetAppName() {
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : TEXT("");
}

HINSTANCE AFXAPI AfxGetInstanceHandle() {
    HINSTANCE instance = ProcessState::current().instance_handle();
    return instance != nullptr ? instance : ::GetModuleHandleW(nullptr);
}

HINSTANCE AFXAPI AfxGetResourceHandle() {
    HINSTANCE instance = ProcessState::current().resource_handle();
    return instance != nullptr ? instance : AfxGetInstanceHandle();
}

void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource) {
    ProcessState::current().set_resource_handle(hInstResource);
}

int AFXAPI AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
    CWinApp* app = AfxGetApp();
    if (app != nullptr)
        return app->DoMessageBox(lpszText, nType, nIDHelp);
    HWND owner = nullptr;
    CWnd::GetSafeOwner(nullptr, &owner);
    return ::MessageBoxW(owner, lpszText, TEXT(""), nType);
}

int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    CString text;
    text.LoadString(nIDPrompt);
    return AfxMessageBox(text, nType, nIDHelp == static_cast<UINT>(-1) ? nIDPrompt : nIDHelp);
}

BOOL AFXAPI AfxInitRichEdit2() {
    ProcessState& state = ProcessState::current();
    if (state.rich_edit_module() != nullptr)
        return TRUE;
    // By its full path in the system directory: a program started from a download folder must
    // never load a copy that lies beside it.
    HMODULE module = nullptr;
    std::basic_string<WCHAR> path(MAX_PATH, 0);
    UINT length = ::GetSystemDirectoryW(path.data(), MAX_PATH);
    if (length >= MAX_PATH) {
        // Too small: the length asked for counts the terminator.
        path.assign(length, 0);
        length = ::GetSystemDirectoryW(path.data(), length);
    }
    if (length != 0 && length < path.size()) {
        path.resize(length);
        path += TEXT("\\riched20.dll");
        module = ::LoadLibraryW(path.c_str());
    }
    state.set_rich_edit_module(module);
    return module != nullptr;
}

void AFXAPI AfxEnableControlContainer(COccManager*) {}

BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPTSTR lpCmdLine, int nCmdShow) {
    ProcessState::current().start(hInstance);
    if (CWinApp* app = AfxGetApp())
        app->SetCurrentHandles(hInstance, lpCmdLine, nCmdShow);
    return TRUE;
}

void AFXAPI AfxWinTerm() {
    afx::unhook_window_create();
}

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine,
                      int nCmdShow) {
    int exit_code = -1;
    CWinApp* app = AfxGetApp();
    if (app != nullptr && AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow) &&
        app->InitApplication()) {
        if (!app->InitInstance()) {
            if (app->m_pMainWnd != nullptr && app->m_pMainWnd->m_hWnd != nullptr) {
                app->m_pMainWnd->DestroyWindow();
            }
            exit_code = app->ExitInstance();
        } else {
            exit_code = app->Run();
        }
    }
    AfxWinTerm();
    return exit_code;
}
