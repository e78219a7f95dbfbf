// DriverRemove.cpp : the removal passes and the clean-up of the uninstall run.
#include "pch.h"

#include "Debug_Print.h"
#include "Driver.h"
#include "OrvellInstallDlg.h"

const WCHAR* const DriverFileList[8] = {
    _T("drivers\\ftdibus.sys"), _T("drivers\\ftser2k.sys"), _T("ftbusui.dll"),  _T("ftcserco.dll"),
    _T("ftd2xx64.dll"),         _T("ftlang.dll"),           _T("ftserui2.dll"), NULL,
};

const DEVICE_PASS COrvellInstallDlg::s_PortRemovalPass = {
    _T("COrvellInstallDlg::Remove_COM"), &PortHardwareIdTable,
    &COrvellInstallDlg::Action_RemovePort, NULL, TRUE};

const DEVICE_PASS COrvellInstallDlg::s_BusRemovalPass = {
    _T("COrvellInstallDlg::Remove_PCI"), &BusHardwareIdTable, &COrvellInstallDlg::Action_RemoveBus,
    NULL, TRUE};

void COrvellInstallDlg::Remove_COM()
{
    Run_Pass(s_PortRemovalPass);
}

void COrvellInstallDlg::Remove_PCI()
{
    Run_Pass(s_BusRemovalPass);
}

void COrvellInstallDlg::Action_RemovePort(LPWSTR pszHardwareId, HDEVINFO hDevInfo,
                                          PSP_DEVINFO_DATA pDevInfoData, LPCWSTR)
{
    Remove_Device(pszHardwareId, hDevInfo, pDevInfoData, s_PortRemovalPass.pszTraceName);
}

void COrvellInstallDlg::Action_RemoveBus(LPWSTR pszHardwareId, HDEVINFO hDevInfo,
                                         PSP_DEVINFO_DATA pDevInfoData, LPCWSTR)
{
    Debug_Print(_T("%s ** FIND PCI \n"), s_BusRemovalPass.pszTraceName);
    Remove_Device(pszHardwareId, hDevInfo, pDevInfoData, s_BusRemovalPass.pszTraceName);
}

// Removes the device; only a removal that succeeded is logged. A device lists several matching
// IDs: once the first has removed it, the removal for each further ID finds no such device
// instance, and that device is removed all the same.
void COrvellInstallDlg::Remove_Device(LPCWSTR pszHardwareId, HDEVINFO hDevInfo,
                                      PSP_DEVINFO_DATA pDevInfoData, LPCWSTR pszTraceName)
{
    if (SetupDiCallClassInstaller(DIF_REMOVE, hDevInfo, pDevInfoData))
    {
        m_bDeviceRemoved = TRUE;
    }
    else
    {
        DWORD dwError = GetLastError();
        BOOL bRemovedBefore = m_bDeviceRemoved && dwError == ERROR_NO_SUCH_DEVINST;
        if (!bRemovedBefore)
        {
            Debug_Print(_T("%s remove fail p=%s error=0x%x \n"), pszTraceName, pszHardwareId,
                        dwError);
            return;
        }
    }

    CString strLine;
    strLine.Format(_T("%s deleted \n"), pszHardwareId);
    Log_Message(strLine, LOG_COLOR_TEXT);
}

// Whether a file name has the form oem<digits>.inf.
static BOOL IsOemInfName(LPCWSTR pszName)
{
    if (_wcsnicmp(pszName, _T("oem"), 3) != 0)
        return FALSE;
    LPCWSTR p = pszName + 3;
    if (*p < _T('0') || *p > _T('9'))
        return FALSE;
    while (*p >= _T('0') && *p <= _T('9'))
        p++;
    return _wcsicmp(p, _T(".inf")) == 0;
}

// Whether an OEM copy was made from one of the two FTDI INF files, by its original name.
static BOOL IsFtdiOemCopy(LPCWSTR pszInfPath)
{
    DWORD cbInfo = 0;
    SetupGetInfInformationW(pszInfPath, INFINFO_INF_NAME_IS_ABSOLUTE, NULL, 0, &cbInfo);
    if (cbInfo == 0)
        return FALSE;

    PSP_INF_INFORMATION pInfo = static_cast<PSP_INF_INFORMATION>(LocalAlloc(LPTR, cbInfo));
    if (pInfo == NULL)
        return FALSE;

    BOOL bFtdi = FALSE;
    if (SetupGetInfInformationW(pszInfPath, INFINFO_INF_NAME_IS_ABSOLUTE, pInfo, cbInfo, NULL))
    {
        SP_ORIGINAL_FILE_INFO_W OriginalFileInfo;
        ZeroMemory(&OriginalFileInfo, sizeof(OriginalFileInfo));
        OriginalFileInfo.cbSize = sizeof(OriginalFileInfo);
        if (SetupQueryInfOriginalFileInformationW(pInfo, 0, NULL, &OriginalFileInfo))
        {
            LPCWSTR pszName = OriginalFileInfo.OriginalInfName;
            for (LPCWSTR p = pszName; *p != 0; p++)
            {
                if (*p == _T('\\'))
                    pszName = p + 1;
            }
            bFtdi = _wcsicmp(pszName, _T("ftdibus.inf")) == 0 ||
                    _wcsicmp(pszName, _T("ftdiport.inf")) == 0;
        }
    }
    LocalFree(pInfo);
    return bFtdi;
}

// The longest command line that cmd.exe accepts.
#define CMD_LINE_LIMIT 8191

// Starts one hidden cmd.exe that deletes the given names in the INF folder: its command line is
// the command followed by the names. It is not waited for.
static void Start_Removal(LPCWSTR pszProgram, LPCWSTR pszCommand, LPCWSTR pszInfFolder,
                          LPCWSTR pszNames)
{
    CString strCommandLine(pszCommand);
    strCommandLine += pszNames;

    STARTUPINFOW StartupInfo;
    ZeroMemory(&StartupInfo, sizeof(StartupInfo));
    StartupInfo.cb = sizeof(StartupInfo);
    StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    StartupInfo.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION ProcessInfo;
    ZeroMemory(&ProcessInfo, sizeof(ProcessInfo));

    if (CreateProcessW(pszProgram, strCommandLine.GetBuffer(), NULL, NULL, FALSE, CREATE_NO_WINDOW,
                       NULL, pszInfFolder, &StartupInfo, &ProcessInfo))
    {
        CloseHandle(ProcessInfo.hThread);
        CloseHandle(ProcessInfo.hProcess);
    }
    strCommandLine.ReleaseBuffer();
}

// Deletes the OEM copies of the FTDI INF files and their .pnf companions from the INF folder
// through hidden cmd.exe processes, none of them waited for. Each runs in the INF folder and is
// given the copies' names alone, each quoted, and as many processes are started as it takes for
// every command line to fit in cmd's limit.
void Remove_OemInf()
{
    WCHAR szWindowsDir[256] = {0};
    UINT cchDir = GetWindowsDirectoryW(szWindowsDir, _countof(szWindowsDir));
    if (cchDir == 0 || cchDir >= _countof(szWindowsDir))
    {
        Debug_Print(_T("Remove_OemInf Windows directory too long \n"));
        return;
    }

    CString strInfFolder;
    strInfFolder.Format(_T("%s\\inf"), szWindowsDir);
    CString strProgram;
    strProgram.Format(_T("%s\\System32\\cmd.exe"), szWindowsDir);
    // The command line without names.
    CString strCommand;
    strCommand.Format(_T("\"%s\" /c del /f /q"), static_cast<LPCWSTR>(strProgram));

    CString strPattern;
    strPattern.Format(_T("%s\\oem*.inf"), static_cast<LPCWSTR>(strInfFolder));

    CString strNames;
    WIN32_FIND_DATAW FindData;
    HANDLE hFind = FindFirstFileW(strPattern, &FindData);
    if (hFind != INVALID_HANDLE_VALUE)
    {
        do
        {
            if ((FindData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
                !IsOemInfName(FindData.cFileName))
                continue;

            CString strInf;
            strInf.Format(_T("%s\\%s"), static_cast<LPCWSTR>(strInfFolder), FindData.cFileName);
            if (!IsFtdiOemCopy(strInf))
                continue;

            // oemN.inf and oemN.pnf
            CString strBase(FindData.cFileName);
            strBase = strBase.Left(strBase.GetLength() - 4);
            CString strPair;
            strPair.Format(_T(" \"%s.inf\" \"%s.pnf\""), static_cast<LPCWSTR>(strBase),
                           static_cast<LPCWSTR>(strBase));
            if (!strNames.IsEmpty() &&
                strCommand.GetLength() + strNames.GetLength() + strPair.GetLength() >
                    CMD_LINE_LIMIT)
            {
                Start_Removal(strProgram, strCommand, strInfFolder, strNames);
                strNames.Empty();
            }
            strNames += strPair;
        } while (FindNextFileW(hFind, &FindData));
        FindClose(hFind);
    }

    if (!strNames.IsEmpty())
        Start_Removal(strProgram, strCommand, strInfFolder, strNames);
}

// Deletes each file of DriverFileList from the system directory; a file that is absent or cannot
// be deleted is passed over, and so is one whose full path would not fit.
void Delete_DrvFiles()
{
    WCHAR szSystemDir[256] = {0};
    UINT cchDir = GetSystemDirectoryW(szSystemDir, _countof(szSystemDir));
    if (cchDir == 0 || cchDir >= _countof(szSystemDir))
        return;

    for (int i = 0; DriverFileList[i] != NULL; i++)
    {
        WCHAR szPath[256] = {0};
        if (FAILED(StringCchPrintfW(szPath, _countof(szPath), _T("%s\\%s"), szSystemDir,
                                    DriverFileList[i])))
            continue;
        DeleteFileW(szPath);
    }
}
