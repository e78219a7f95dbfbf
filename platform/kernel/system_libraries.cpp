// The machine's system libraries, as the platform provides them.
#include "sim/modules.h"

namespace sim {

void register_system_libraries(LibraryRegistry& registry) {
    registry.add({.name = u"kernel32.dll"});
    registry.add({.name = u"user32.dll"});
}

}  // namespace sim
