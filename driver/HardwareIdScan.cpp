// HardwareIdScan.cpp : the hardware-ID tables and the scan over all installed devices.
#include "pch.h"

#include "Debug_Print.h"
#include "Driver.h"
#include "OrvellInstallDlg.h"

const WCHAR* const BusHardwareIds[7] = {
    _T("USB\\VID_0403&PID_6001"), _T("USB\\VID_0403&PID_6010"), _T("USB\\VID_0403&PID_6011"),
    _T("USB\\VID_0403&PID_6012"), _T("USB\\VID_0403&PID_6013"), _T("USB\\VID_0403&PID_6014"),
    _T("USB\\VID_0403&PID_6015"),
};

const WCHAR* const PortHardwareIds[7] = {
    _T("FTDIBUS\\COMPORT&VID_0403&PID_6001"), _T("FTDIBUS\\COMPORT&VID_0403&PID_6010"),
    _T("FTDIBUS\\COMPORT&VID_0403&PID_6011"), _T("FTDIBUS\\COMPORT&VID_0403&PID_6012"),
    _T("FTDIBUS\\COMPORT&VID_0403&PID_6013"), _T("FTDIBUS\\COMPORT&VID_0403&PID_6014"),
    _T("FTDIBUS\\COMPORT&VID_0403&PID_6015"),
};

const HARDWARE_ID_TABLE BusHardwareIdTable = {BusHardwareIds, _countof(BusHardwareIds),
                                              BUS_HARDWARE_ID_LENGTH};
const HARDWARE_ID_TABLE PortHardwareIdTable = {PortHardwareIds, _countof(PortHardwareIds),
                                               PORT_HARDWARE_ID_LENGTH};

// Goes through every installed device, present or not, reads its hardware IDs and runs the
// pass's action on each ID that begins with an entry of the pass's table.
void COrvellInstallDlg::HardwareIdScan(const DEVICE_PASS& pass, LPCWSTR pszInfPath)
{
    Debug_Print(_T("%s Enter \n"), pass.pszTraceName);

    HDEVINFO hDevInfo = SetupDiGetClassDevsW(NULL, NULL, NULL, DIGCF_ALLCLASSES);
    if (hDevInfo == INVALID_HANDLE_VALUE)
    {
        if (pass.bExitTraceWithoutSet)
            Debug_Print(_T("%s Exit \n"), pass.pszTraceName);
        return;
    }

    SP_DEVINFO_DATA DeviceInfoData;
    DeviceInfoData.cbSize = sizeof(SP_DEVINFO_DATA);
    LPWSTR pBuffer = NULL;

    for (DWORD dwIndex = 0; SetupDiEnumDeviceInfo(hDevInfo, dwIndex, &DeviceInfoData); dwIndex++)
    {
        m_bDeviceRemoved = FALSE;
        DWORD dwDataType = 0;
        DWORD dwBufferSize = 0;
        DWORD dwDataSize = 0;
        BOOL bHasIds = TRUE;
        BOOL bAbandon = FALSE;

        while (!SetupDiGetDeviceRegistryPropertyW(hDevInfo, &DeviceInfoData, SPDRP_HARDWAREID,
                                                  &dwDataType, reinterpret_cast<PBYTE>(pBuffer),
                                                  dwBufferSize, &dwDataSize))
        {
            DWORD dwError = GetLastError();
            if (dwError == ERROR_INVALID_DATA)
            {
                bHasIds = FALSE;  // the device has no hardware IDs
                break;
            }
            // A short buffer that asks for no more than it was just given would never end:
            // it is as unexpected as any other error.
            if (dwError != ERROR_INSUFFICIENT_BUFFER || dwDataSize <= dwBufferSize)
            {
                bAbandon = TRUE;
                break;
            }
            if (pBuffer != NULL)
                LocalFree(pBuffer);
            // The reported size plus a zero character, rounded up to whole characters, so that
            // the list always ends in a terminator inside the buffer.
            dwBufferSize = dwDataSize;
            SIZE_T cbAlloc = static_cast<SIZE_T>(dwDataSize) + 2 + (dwDataSize & 1);
            pBuffer = static_cast<LPWSTR>(LocalAlloc(LPTR, cbAlloc));
            if (pBuffer == NULL)
            {
                bHasIds = FALSE;  // no room for this device's IDs: go on with the next one
                break;
            }
        }
        if (bAbandon)
            break;

        if (bHasIds && pBuffer != NULL)
        {
            const BYTE* pEnd = reinterpret_cast<const BYTE*>(pBuffer) + dwDataSize;
            for (LPWSTR pszId = pBuffer; reinterpret_cast<const BYTE*>(pszId) < pEnd && *pszId != 0;
                 pszId += lstrlenW(pszId) + 1)
            {
                CharUpperW(pszId);
                Debug_Print(_T("%s p=%s \n"), pass.pszTraceName, pszId);

                const HARDWARE_ID_TABLE* pTable = pass.pTable;
                for (int i = 0; i < pTable->nEntries; i++)
                {
                    if (wcsncmp(pszId, pTable->ppszEntries[i], pTable->nCompareLength) == 0)
                    {
                        (this->*pass.pfnAction)(pszId, hDevInfo, &DeviceInfoData, pszInfPath);
                        break;
                    }
                }
            }
        }

        if (pBuffer != NULL)
        {
            LocalFree(pBuffer);
            pBuffer = NULL;
        }
    }

    if (pBuffer != NULL)
        LocalFree(pBuffer);
    SetupDiDestroyDeviceInfoList(hDevInfo);
    Debug_Print(_T("%s Exit \n"), pass.pszTraceName);
}
