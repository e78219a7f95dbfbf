// newdev's driver update: a thin layer over the device manager. The program reaches it through
// newdev.dll's export table (LoadLibrary and GetProcAddress).
#include <newdev.h>

#include "device_manager.h"

BOOL WINAPI UpdateDriverForPlugAndPlayDevicesW(HWND hwndParent, LPCWSTR HardwareId,
                                               LPCWSTR FullInfPath, DWORD InstallFlags,
                                               PBOOL bRebootRequired) {
    return sim::DeviceManager::current().impl().update_driver(hwndParent, HardwareId, FullInfPath,
                                                              InstallFlags, bRebootRequired);
}
