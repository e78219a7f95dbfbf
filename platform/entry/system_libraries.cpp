// The machine's system libraries, as the platform provides them: every subsystem's in one table.
#include <newdev.h>

#include "sim/controls.h"
#include "sim/machine.h"
#include "sim/modules.h"
#include "sim/process.h"

namespace sim {
namespace {

NewdevFault newdev_fault(Process& process) {
    Machine* machine = process.machine();
    return machine ? machine->faults().newdev : NewdevFault::none;
}

// An export's address in the library's table: any function, as GetProcAddress hands it out.
template <class F>
FARPROC export_of(F* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

}  // namespace

void register_system_libraries(LibraryRegistry& registry) {
    registry.add({.name = u"kernel32.dll"});
    registry.add({.name = u"user32.dll"});
    registry.add(controls::comctl32_library());
    registry.add(controls::riched20_library());
    registry.add({.name = u"setupapi.dll"});
    registry.add({.name = u"cfgmgr32.dll"});
    registry.add({
        .name = u"newdev.dll",
        .exports = {{"UpdateDriverForPlugAndPlayDevicesW",
                     export_of(&UpdateDriverForPlugAndPlayDevicesW)}},
        .present = [](Process& process) { return newdev_fault(process) != NewdevFault::missing; },
        .has_export =
            [](Process& process, const std::string&) {
                return newdev_fault(process) != NewdevFault::no_entry_point;
            },
    });
}

}  // namespace sim
