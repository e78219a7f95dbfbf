// DriverInstall.cpp : the bus and port passes of the install run.
#include "pch.h"

#include "Debug_Print.h"
#include "Driver.h"
#include "OrvellInstallDlg.h"

const DEVICE_PASS COrvellInstallDlg::s_BusInstallPass = {
    _T("COrvellInstallDlg::Driver_Install"), &BusHardwareIdTable,
    &COrvellInstallDlg::Action_InstallBus, _T("ftdibus.inf"), FALSE};

const DEVICE_PASS COrvellInstallDlg::s_PortInstallPass = {
    _T("COrvellInstallDlg::Install_ports"), &PortHardwareIdTable,
    &COrvellInstallDlg::Action_InstallPort, _T("ftdiport.inf"), FALSE};

void COrvellInstallDlg::Driver_Install()
{
    Run_Pass(s_BusInstallPass);
}

void COrvellInstallDlg::Install_ports()
{
    Run_Pass(s_PortInstallPass);
}

// Forms the pass's INF path in the current directory and runs its scan. A directory or a path
// that does not fit is never handed on cut: the pass then installs nothing.
void COrvellInstallDlg::Run_Pass(const DEVICE_PASS& pass)
{
    if (pass.pszInfName == NULL)
    {
        HardwareIdScan(pass, NULL);
        return;
    }

    WCHAR szCurrentDir[MAX_PATH] = {0};
    DWORD cchDir = GetCurrentDirectoryW(MAX_PATH, szCurrentDir);
    if (cchDir == 0 || cchDir >= MAX_PATH)
    {
        Debug_Print(_T("%s current directory too long \n"), pass.pszTraceName);
        return;
    }

    WCHAR szInfPath[MAX_PATH] = {0};
    if (FAILED(StringCchPrintfW(szInfPath, MAX_PATH, _T("%s\\%s"), szCurrentDir, pass.pszInfName)))
    {
        Debug_Print(_T("%s INF path too long \n"), pass.pszTraceName);
        return;
    }

    HardwareIdScan(pass, szInfPath);
}

void COrvellInstallDlg::Action_InstallBus(LPWSTR pszHardwareId, HDEVINFO, PSP_DEVINFO_DATA,
                                          LPCWSTR pszInfPath)
{
    Debug_Print(_T("%s p=%s \n"), s_BusInstallPass.pszTraceName, pszHardwareId);
    Install_PCI(pszHardwareId, pszInfPath);
    Sleep(100);
}

void COrvellInstallDlg::Action_InstallPort(LPWSTR pszHardwareId, HDEVINFO, PSP_DEVINFO_DATA,
                                           LPCWSTR pszInfPath)
{
    Install_Parallel(pszHardwareId, pszInfPath);
}

int COrvellInstallDlg::Install_PCI(LPCWSTR pszHardwareId, LPCWSTR pszInfPath)
{
    Debug_Print(_T("Install_PCI   \nHW_Id=%s \nInf_Path=%s\n"), pszHardwareId, pszInfPath);
    return Install_Driver(pszHardwareId, pszInfPath, _T("COrvellInstallDlg::Install_PCI"));
}

int COrvellInstallDlg::Install_Parallel(LPCWSTR pszHardwareId, LPCWSTR pszInfPath)
{
    Debug_Print(_T("%s Enter  Inf_Path = %s \n"), _T("COrvellInstallDlg::Install_Parallel"),
                pszInfPath);
    return Install_Driver(pszHardwareId, pszInfPath, _T("COrvellInstallDlg::Install_Parallel"));
}

// The common part of the two install actions: 1 when the driver was installed, 0 when not.
int COrvellInstallDlg::Install_Driver(LPCWSTR pszHardwareId, LPCWSTR pszInfPath,
                                      LPCWSTR pszTraceName)
{
    BOOL bRebootRequired = FALSE;
    if (SetupDrv(pszHardwareId, pszInfPath, &bRebootRequired) != 0)
    {
        Debug_Print(_T("%s Exit \n"), pszTraceName);
        return 0;
    }

    CString strLine;
    strLine.Format(_T("[%s] 's driver has been installed. \n"), pszHardwareId);
    Log_Message(strLine, LOG_COLOR_TEXT);
    Advance_Progress(10, FALSE);
    return 1;
}
