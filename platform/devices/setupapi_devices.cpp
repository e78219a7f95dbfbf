// SetupAPI's device functions: thin layers over the device manager.
#include <setupapi.h>

#include "device_manager.h"

namespace {

sim::DeviceManager::Impl& manager() {
    return sim::DeviceManager::current().impl();
}

}  // namespace

HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator, HWND hwndParent,
                                     DWORD Flags) {
    (void)hwndParent;
    HDEVINFO set = INVALID_HANDLE_VALUE;
    manager().create_set(ClassGuid, Enumerator, Flags, &set);
    return set;
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex,
                                  PSP_DEVINFO_DATA DeviceInfoData) {
    return manager().enum_set(DeviceInfoSet, MemberIndex, DeviceInfoData);
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    return manager().destroy_set(DeviceInfoSet);
}

BOOL WINAPI SetupDiGetDeviceInstanceIdW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        PWSTR DeviceInstanceId, DWORD DeviceInstanceIdSize,
                                        PDWORD RequiredSize) {
    return manager().read_instance_id(DeviceInfoSet, DeviceInfoData, DeviceInstanceId,
                                      DeviceInstanceIdSize, RequiredSize);
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet,
                                              PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize) {
    return manager().read_property(DeviceInfoSet, DeviceInfoData, Property, PropertyRegDataType,
                                   PropertyBuffer, PropertyBufferSize, RequiredSize);
}

BOOL WINAPI SetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet,
                                      PSP_DEVINFO_DATA DeviceInfoData) {
    return manager().call_class_installer(InstallFunction, DeviceInfoSet, DeviceInfoData);
}
