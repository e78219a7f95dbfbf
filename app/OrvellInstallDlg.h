// OrvellInstallDlg.h : the main setup dialog.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>
#include <setupapi.h>

#include "resource.h"

// Run modes
#define MODE_IDLE 0
#define MODE_INSTALL 1
#define MODE_UNINSTALL 2

// Log colours
#define LOG_COLOR_TEXT RGB(0x0A, 0x0A, 0x0A)
#define LOG_COLOR_DONE RGB(0x00, 0x80, 0x80)

// Guards m_nProgress, which the dialog's thread and the worker both advance.
extern CRITICAL_SECTION g_csProgress;

class COrvellInstallDlg;

// One hardware-ID table: its entries and the number of characters compared.
struct HARDWARE_ID_TABLE
{
    const WCHAR* const* ppszEntries;
    int nEntries;
    int nCompareLength;
};

// What a pass does with one matched hardware ID.
typedef void (COrvellInstallDlg::*HARDWARE_ID_ACTION)(LPWSTR pszHardwareId, HDEVINFO hDevInfo,
                                                      PSP_DEVINFO_DATA pDevInfoData,
                                                      LPCWSTR pszInfPath);

// One pass over all devices: its trace name, its table and its action.
struct DEVICE_PASS
{
    LPCWSTR pszTraceName;
    const HARDWARE_ID_TABLE* pTable;
    HARDWARE_ID_ACTION pfnAction;
    LPCWSTR pszInfName;         // the INF in the current directory, or NULL for no INF
    BOOL bExitTraceWithoutSet;  // trace the exit when the device set cannot be built
};

class COrvellInstallDlg : public CDialog
{
public:
    COrvellInstallDlg(CWnd* pParent = NULL);
    virtual ~COrvellInstallDlg();

    enum
    {
        IDD = IDD_ORVELLINSTALL_DIALOG
    };

public:
    CWinThread* m_pSetupThread;
    CWinThread* m_pDelThread;
    HICON m_hIcon;
    CRichEditCtrl m_Log;
    CButton m_BtnInstall;
    CButton m_BtnUninstall;
    CProgressCtrl m_Progress;
    int m_nProgress;
    int m_nMode;

protected:
    // Whether the device the scan is on has been removed by the pass's action.
    BOOL m_bDeviceRemoved;

    virtual void DoDataExchange(CDataExchange* pDX);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnBnClicked_Install();
    afx_msg void OnBnClicked_UnInstall();
    DECLARE_MESSAGE_MAP()

public:
    // Activity log
    void Log_Message(LPCWSTR pszText, COLORREF crColor);

    // Progress
    void Advance_Progress(int nStep, BOOL bOnlyDuringRun);

    // Driver passes
    void Driver_Install();
    void Install_ports();
    int Install_PCI(LPCWSTR pszHardwareId, LPCWSTR pszInfPath);
    int Install_Parallel(LPCWSTR pszHardwareId, LPCWSTR pszInfPath);
    void Remove_COM();
    void Remove_PCI();

    // End of a run
    void Release_ThreadHandles();

protected:
    BOOL IsRunUnderWay() const;
    void Start_Run(LPCWSTR pszTraceName, LPCWSTR pszLogLine, int nMode, AFX_THREADPROC pfnProc,
                   CWinThread** ppThread);
    void Run_Pass(const DEVICE_PASS& pass);
    void HardwareIdScan(const DEVICE_PASS& pass, LPCWSTR pszInfPath);
    int Install_Driver(LPCWSTR pszHardwareId, LPCWSTR pszInfPath, LPCWSTR pszTraceName);
    void Remove_Device(LPCWSTR pszHardwareId, HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData,
                       LPCWSTR pszTraceName);

    // Pass actions
    void Action_InstallBus(LPWSTR pszHardwareId, HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData,
                           LPCWSTR pszInfPath);
    void Action_InstallPort(LPWSTR pszHardwareId, HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData,
                            LPCWSTR pszInfPath);
    void Action_RemovePort(LPWSTR pszHardwareId, HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData,
                           LPCWSTR pszInfPath);
    void Action_RemoveBus(LPWSTR pszHardwareId, HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData,
                          LPCWSTR pszInfPath);

    friend UINT Drv_Setup_ThreadProc(LPVOID pParam);
    friend UINT Drv_Del_ThreadProc(LPVOID pParam);

    static const DEVICE_PASS s_BusInstallPass;
    static const DEVICE_PASS s_PortInstallPass;
    static const DEVICE_PASS s_PortRemovalPass;
    static const DEVICE_PASS s_BusRemovalPass;
};

// The About box.
class CAboutDlg : public CDialog
{
public:
    CAboutDlg();
    virtual ~CAboutDlg();

    enum
    {
        IDD = IDD_ABOUTBOX
    };

protected:
    DECLARE_MESSAGE_MAP()
};

// Worker threads of the two runs.
UINT Drv_Setup_ThreadProc(LPVOID pParam);
UINT Drv_Del_ThreadProc(LPVOID pParam);
