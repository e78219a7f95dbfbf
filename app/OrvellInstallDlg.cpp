// OrvellInstallDlg.cpp : the main setup dialog and the About box.
#include "pch.h"

#include "OrvellInstallDlg.h"

#include "OrvellInstall.h"

CRITICAL_SECTION g_csProgress;

// Whether OnInitDialog has created g_csProgress.
static BOOL g_bProgressLockCreated = FALSE;

// CAboutDlg

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX)
{
}

CAboutDlg::~CAboutDlg()
{
}

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

// COrvellInstallDlg

COrvellInstallDlg::COrvellInstallDlg(CWnd* pParent /*=NULL*/)
    : CDialog(IDD_ORVELLINSTALL_DIALOG, pParent),
      m_pSetupThread(NULL),
      m_pDelThread(NULL),
      m_nProgress(0),
      m_nMode(MODE_IDLE),
      m_bDeviceRemoved(FALSE)
{
    m_hIcon = AfxGetApp()->LoadIcon(IDI_APP_ICON);
}

COrvellInstallDlg::~COrvellInstallDlg()
{
    if (g_bProgressLockCreated)
    {
        DeleteCriticalSection(&g_csProgress);
        g_bProgressLockCreated = FALSE;
    }
}

void COrvellInstallDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RICHEDIT_LOG, m_Log);
    DDX_Control(pDX, IDC_BTN_INSTALL, m_BtnInstall);
    DDX_Control(pDX, IDC_BTN_UNINSTALL, m_BtnUninstall);
    DDX_Control(pDX, IDC_PROGRESS, m_Progress);
}

BEGIN_MESSAGE_MAP(COrvellInstallDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_BTN_INSTALL, &COrvellInstallDlg::OnBnClicked_Install)
ON_BN_CLICKED(IDC_BTN_UNINSTALL, &COrvellInstallDlg::OnBnClicked_UnInstall)
END_MESSAGE_MAP()

BOOL COrvellInstallDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // Add "About..." to the system menu.
    CMenu* pSysMenu = GetSystemMenu(FALSE);
    if (pSysMenu != NULL)
    {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.IsEmpty())
        {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }

    SetIcon(m_hIcon, TRUE);   // large icon
    SetIcon(m_hIcon, FALSE);  // small icon

    m_Progress.SetRange(0, 100);
    m_Progress.SetPos(m_nProgress);

    InitializeCriticalSectionAndSpinCount(&g_csProgress, 0x80000401);
    g_bProgressLockCreated = TRUE;

    return TRUE;  // the focus goes to the first tab stop, the Install button
}

void COrvellInstallDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    // The system uses the low four bits of a command for itself: only they are ignored.
    if ((nID & ~0x000FU) == IDM_ABOUTBOX)
    {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    }
    else
    {
        CDialog::OnSysCommand(nID, lParam);
    }
}

// Minimised, the dialog draws its icon in the middle of its client area.
void COrvellInstallDlg::OnPaint()
{
    if (IsIconic())
    {
        CPaintDC dc(this);

        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

        int cxIcon = GetSystemMetrics(SM_CXICON);
        int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        int x = (rect.Width() - cxIcon + 1) / 2;
        int y = (rect.Height() - cyIcon + 1) / 2;

        dc.DrawIcon(x, y, m_hIcon);
    }
    else
    {
        CDialog::OnPaint();
    }
}

// The cursor shown while the user drags the minimised window.
HCURSOR COrvellInstallDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

// While a run's worker is under way the dialog stays open: the worker ends it itself.
BOOL COrvellInstallDlg::IsRunUnderWay() const
{
    return m_pSetupThread != NULL || m_pDelThread != NULL;
}

void COrvellInstallDlg::OnOK()
{
    if (IsRunUnderWay())
        return;
    CDialog::OnOK();
}

void COrvellInstallDlg::OnCancel()
{
    if (IsRunUnderWay())
        return;
    CDialog::OnCancel();
}
