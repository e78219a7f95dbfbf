// DeviceServices.cpp : the driver update through newdev and the re-enumeration of the tree.
#include "pch.h"

#include "Debug_Print.h"
#include "Driver.h"

typedef BOOL(WINAPI* PFN_UPDATEDRIVERFORPLUGANDPLAYDEVICESW)(HWND hwndParent, LPCWSTR HardwareId,
                                                             LPCWSTR FullInfPath,
                                                             DWORD InstallFlags,
                                                             PBOOL bRebootRequired);

// Resolved anew on every update.
static PFN_UPDATEDRIVERFORPLUGANDPLAYDEVICESW g_pfnUpdateDriverForPlugAndPlayDevices = NULL;

// Loads newdev.dll by its full path in the system directory, so that no other folder is ever
// searched; NULL when it cannot be loaded or its path does not fit.
static HMODULE Load_NewDev()
{
    WCHAR szSystemDir[256] = {0};
    UINT cchDir = GetSystemDirectoryW(szSystemDir, _countof(szSystemDir));
    if (cchDir == 0 || cchDir >= _countof(szSystemDir))
        return NULL;

    WCHAR szPath[256] = {0};
    if (FAILED(StringCchPrintfW(szPath, _countof(szPath), _T("%s\\%s"), szSystemDir,
                                _T("newdev.dll"))))
        return NULL;
    return LoadLibraryW(szPath);
}

int SetupDrv(LPCWSTR pszHardwareId, LPCWSTR pszInfPath, BOOL* pbRebootRequired)
{
    Debug_Print(_T("%s Enter \n"), _T("SetupDrv"));
    int nResult = 2;

    // Elevated and started from the driver package's folder: take newdev.dll from the system
    // directory only.
    HMODULE hNewDev = Load_NewDev();
    if (hNewDev == NULL)
    {
        Debug_Print(_T("%s newdevMod load fail \n"), _T("SetupDrv"));
    }
    else
    {
        g_pfnUpdateDriverForPlugAndPlayDevices =
            reinterpret_cast<PFN_UPDATEDRIVERFORPLUGANDPLAYDEVICESW>(reinterpret_cast<void*>(
                GetProcAddress(hNewDev, "UpdateDriverForPlugAndPlayDevicesW")));
        if (g_pfnUpdateDriverForPlugAndPlayDevices == NULL)
        {
            Debug_Print(_T("%s GetProcAddress fail \n"), _T("SetupDrv"));
        }
        else
        {
            Debug_Print(_T("%s HardwareId=%s FullInfPath=%s \n"), _T("SetupDrv"), pszHardwareId,
                        pszInfPath);
            if (g_pfnUpdateDriverForPlugAndPlayDevices(NULL, pszHardwareId, pszInfPath,
                                                       INSTALLFLAG_FORCE, pbRebootRequired))
                nResult = 0;
            else
                Debug_Print(_T("%s setup fail \n"), _T("SetupDrv"));
        }
        FreeLibrary(hNewDev);
    }

    Debug_Print(_T("%s Exit \n"), _T("SetupDrv"));
    return nResult;
}

void Rescan_Devices()
{
    DEVINST devRoot = 0;
    if (CM_Locate_DevNodeW(&devRoot, NULL, CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS)
        CM_Reenumerate_DevNode(devRoot, CM_REENUMERATE_NORMAL);
}
