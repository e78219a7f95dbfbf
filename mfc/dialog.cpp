// Dialogs: modal and modeless dialog objects on the platform's dialog manager, and dialog data
// exchange.
#include <afxwin.h>

#include "framework_events.h"
#include "mfc_state.h"

using afx::ProcessState;

namespace {

// Thrown by CDataExchange::Fail, caught by UpdateData.
struct DataExchangeFailed {};

}  // namespace

// ---- Data exchange ----------------------------------------------------------------------------

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate),
      m_pDlgWnd(pDlgWnd),
      m_idLastControl(0),
      m_bEditLastControl(FALSE) {}

HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    if (control == nullptr)
        Fail();
    m_idLastControl = static_cast<UINT>(nIDC);
    m_bEditLastControl = FALSE;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND control = PrepareCtrl(nIDC);
    m_bEditLastControl = TRUE;
    return control;
}

void CDataExchange::Fail() {
    // A value that did not validate gets the focus back, its text selected.
    if (m_bSaveAndValidate && m_idLastControl != 0) {
        HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, static_cast<int>(m_idLastControl));
        if (control != nullptr) {
            ::SetFocus(control);
            if (m_bEditLastControl)
                ::SendMessageW(control, EM_SETSEL, 0, -1);
        }
    }
    throw DataExchangeFailed{};
}

void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    if (rControl.m_hWnd != nullptr)
        return;
    HWND control = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(control))
        pDX->Fail();
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        int length = ::GetWindowTextLengthW(control);
        LPTSTR buffer = value.GetBufferSetLength(length);
        ::GetWindowTextW(control, buffer, length + 1);
        value.ReleaseBuffer();
    } else {
        ::SetWindowTextW(control, value);
    }
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange exchange(this, bSaveAndValidate);
    try {
        DoDataExchange(&exchange);
    } catch (const DataExchangeFailed&) {
        return FALSE;
    }
    return TRUE;
}

// ---- CDialog ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG)
        return FALSE;
    // The object that DoModal or Create passed takes its window now if the creation watch did
    // not give it this one: none, or a window made before it.
    if (CDialog* created = afx::DialogCreation::take(lParam)) {
        if (created->m_hWnd != hWnd && CWnd::FromHandlePermanent(hWnd) == nullptr) {
            if (created->m_hWnd != nullptr)
                created->UnsubclassWindow();
            AfxWndInternals::subclass_attached(*created, hWnd);
        }
    }
    auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hWnd));
    if (dialog == nullptr)
        return TRUE;
    RECT before{};
    ::GetWindowRect(hWnd, &before);
    BOOL result = dialog->OnInitDialog();
    // A top-level dialog that OnInitDialog left where the dialog manager put it opens centred
    // over its owner (or the screen).
    RECT after{};
    if (::IsWindow(hWnd) && !(dialog->GetStyle() & WS_CHILD) && ::GetWindowRect(hWnd, &after) &&
        CRect(before) == after) {
        dialog->CenterWindow();
    }
    return result;
}

CDialog::CDialog()
    : m_lpszTemplateName(nullptr),
      m_nIDHelp(0),
      m_lpDialogTemplate(nullptr),
      m_pParentWnd(nullptr) {}

CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName),
      m_nIDHelp(IS_INTRESOURCE(lpszTemplateName)
                    ? static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName))
                    : 0),
      m_lpDialogTemplate(nullptr),
      m_pParentWnd(pParentWnd) {}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEW(nIDTemplate)),
      m_nIDHelp(nIDTemplate),
      m_lpDialogTemplate(nullptr),
      m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

LPCDLGTEMPLATE CDialog::FindTemplate(HINSTANCE hInst) const {
    if (m_lpDialogTemplate != nullptr)
        return m_lpDialogTemplate;
    if (m_lpszTemplateName == nullptr)
        return nullptr;
    HRSRC found = ::FindResourceW(hInst, m_lpszTemplateName, RT_DIALOG);
    if (found == nullptr)
        return nullptr;
    return static_cast<LPCDLGTEMPLATE>(::LockResource(::LoadResource(hInst, found)));
}

// The owner of the dialog: its parent's top-level window, else the main window's, never the
// dialog itself.
HWND CDialog::ModalOwner() const {
    HWND owner = nullptr;
    CWnd* top = CWnd::GetSafeOwner(m_pParentWnd, &owner);
    if (top == this)
        return nullptr;
    return owner;
}

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd) {
    if (lpDialogTemplate == nullptr)
        return FALSE;
    m_lpDialogTemplate = lpDialogTemplate;
    m_lpszTemplateName = nullptr;
    m_pParentWnd = pParentWnd;
    return TRUE;
}

INT_PTR CDialog::DoModal() {
    if (m_hWnd != nullptr)
        return -1;
    HINSTANCE instance = AfxGetResourceHandle();
    LPCDLGTEMPLATE dialog_template = FindTemplate(instance);
    if (dialog_template == nullptr)
        return -1;

    CWinApp* app = AfxGetApp();
    const bool main_window = app != nullptr && app->m_pMainWnd == this;
    HWND owner = ModalOwner();

    // The object takes the window as it is created, so that every message of the dialog,
    // from the first on, goes through WindowProc.
    afx::DialogCreation creation(this);
    afx::hook_window_create(this);
    INT_PTR result = ::DialogBoxIndirectParamW(instance, dialog_template, owner, AfxDlgProc,
                                               reinterpret_cast<LPARAM>(this));
    afx::unhook_window_create();
    if (m_hWnd != nullptr)
        Detach();  // a window that went without WM_NCDESTROY

    if (main_window)
        afx::events::main_dialog_ended(result);
    return result;
}

BOOL CDialog::CreateFromTemplate(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd) {
    if (m_hWnd != nullptr || lpDialogTemplate == nullptr)
        return FALSE;
    m_pParentWnd = pParentWnd;
    HWND parent = pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr;
    if (parent == nullptr) {
        CWnd* main = AfxGetMainWnd();
        if (main != nullptr && main != this)
            parent = main->m_hWnd;
    }
    afx::DialogCreation creation(this);
    afx::hook_window_create(this);
    HWND created = ::CreateDialogIndirectParamW(AfxGetResourceHandle(), lpDialogTemplate, parent,
                                                AfxDlgProc, reinterpret_cast<LPARAM>(this));
    afx::unhook_window_create();
    if (created == nullptr) {
        if (m_hWnd != nullptr)
            Detach();
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd) {
    m_lpszTemplateName = lpszTemplateName;
    m_lpDialogTemplate = nullptr;
    return CreateFromTemplate(FindTemplate(AfxGetResourceHandle()), pParentWnd);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    m_nIDHelp = nIDTemplate;
    return Create(MAKEINTRESOURCEW(nIDTemplate), pParentWnd);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd) {
    return CreateFromTemplate(lpDialogTemplate, pParentWnd);
}

void CDialog::EndDialog(int nResult) {
    ::EndDialog(m_hWnd, nResult);
    // EndDialog only marks the dialog; its modal loop ends when it next gets a message. Called
    // from another thread while the dialog's thread waits for one, it would wait on: this wakes it.
    ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // Commands the dialog does not handle go on to the application.
    if (nCode != CN_COMMAND)
        return FALSE;
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDialog::NextDlgCtrl() const {
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0);
}

void CDialog::PrevDlgCtrl() const {
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0);
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
    if (pWndCtrl == nullptr)
        return;
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), 1);
}

void CDialog::SetDefID(UINT nID) {
    ::SendMessageW(m_hWnd, DM_SETDEFID, nID, 0);
}

DWORD CDialog::GetDefID() const {
    return static_cast<DWORD>(::SendMessageW(m_hWnd, DM_GETDEFID, 0, 0));
}

void CDialog::MapDialogRect(LPRECT lpRect) const {
    ::MapDialogRect(m_hWnd, lpRect);
}
