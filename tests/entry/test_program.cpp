// The entry tests' small program. "Go" logs a coloured line, moves the bar to 50 and disables
// both buttons; a worker then logs, shows a message box and ends the dialog. The About item of
// the system menu opens the About box. The dialog tells on the debugger output whether the
// process is elevated.
#include <afxcmn.h>
#include <afxwin.h>
#include <commctrl.h>
#include <richedit.h>

#include "sim/process.h"
#include "test_program_ids.h"

namespace {

class CTestDlg : public CDialog {
public:
    CTestDlg() : CDialog(IDD_TEST_DIALOG) {}

    void Log(LPCTSTR text, COLORREF color) {
        m_Log.SetSel(-1, -1);
        CHARFORMAT cf = {};
        cf.cbSize = sizeof(cf);
        cf.dwMask = CFM_COLOR;
        cf.crTextColor = color;
        m_Log.SetSelectionCharFormat(cf);
        m_Log.ReplaceSel(text);
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_TEST_LOG, m_Log);
        DDX_Control(pDX, IDC_TEST_PROGRESS, m_Progress);
        DDX_Control(pDX, IDC_TEST_GO, m_BtnGo);
        DDX_Control(pDX, IDC_TEST_STOP, m_BtnStop);
    }

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        CMenu* pSysMenu = GetSystemMenu(FALSE);
        pSysMenu->AppendMenu(MF_SEPARATOR);
        pSysMenu->AppendMenu(MF_STRING, IDM_TEST_ABOUT, _T("About Entry Test..."));
        m_Progress.SetRange(0, 100);
        m_Progress.SetPos(0);
        OutputDebugStringW(sim::Process::current().elevated() ? _T("elevated\n")
                                                              : _T("not elevated\n"));
        return TRUE;
    }

    afx_msg void OnSysCommand(UINT nID, LPARAM lParam) {
        if ((nID & 0xFFF0) == IDM_TEST_ABOUT) {
            CDialog about(IDD_TEST_ABOUT);
            about.DoModal();
        } else {
            CDialog::OnSysCommand(nID, lParam);
        }
    }

    afx_msg void OnGo() {
        Log(_T("Going.\n"), RGB(0x0A, 0x0A, 0x0A));
        m_BtnGo.EnableWindow(FALSE);
        m_BtnStop.EnableWindow(FALSE);
        m_Progress.SetPos(50);
        AfxBeginThread(Worker, this);
    }

    static UINT Worker(LPVOID pParam) {
        auto* dlg = static_cast<CTestDlg*>(pParam);
        OutputDebugStringW(_T("worker\n"));
        dlg->Log(_T("Done.\n"), RGB(0x00, 0x80, 0x80));
        AfxMessageBox(_T("The test run is complete."), MB_OK | MB_ICONINFORMATION);
        dlg->EndDialog(IDCANCEL);
        return 0;
    }

    CRichEditCtrl m_Log;
    CProgressCtrl m_Progress;
    CButton m_BtnGo;
    CButton m_BtnStop;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_BN_CLICKED(IDC_TEST_GO, &CTestDlg::OnGo)
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
public:
    BOOL InitInstance() override {
        INITCOMMONCONTROLSEX InitCtrls;
        InitCtrls.dwSize = sizeof(InitCtrls);
        InitCtrls.dwICC = ICC_WIN95_CLASSES;
        InitCommonControlsEx(&InitCtrls);
        AfxInitRichEdit2();
        CWinApp::InitInstance();
        CTestDlg dlg;
        m_pMainWnd = &dlg;
        dlg.DoModal();
        return FALSE;
    }
};

}  // namespace

CTestApp theApp;
