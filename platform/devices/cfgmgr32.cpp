// The configuration manager's functions: thin layers over the device manager. They report through
// their CONFIGRET and leave the thread's last error alone.
#include <cfgmgr32.h>

#include "device_manager.h"

namespace {

sim::DeviceManager::Impl& manager() {
    return sim::DeviceManager::current().impl();
}

}  // namespace

CONFIGRET WINAPI CM_Locate_DevNodeW(PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG ulFlags) {
    return manager().locate(pdnDevInst, pDeviceID, ulFlags);
}

CONFIGRET WINAPI CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG ulFlags) {
    return manager().reenumerate(dnDevInst, ulFlags);
}

CONFIGRET WINAPI CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
    return manager().parent_of(pdnDevInst, dnDevInst, ulFlags);
}
