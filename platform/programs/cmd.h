// The command interpreter of the machine (cmd.exe): /c and /k with the built-in commands del and
// erase (/f deletes read-only files too), timeout, exit and rem, joined with &, && and ||, and
// output redirection. %NAME% is expanded from the machine's SystemDrive, SystemRoot, windir and
// ComSpec before a line is read, and a line longer than 8191 characters after that is refused.
#pragma once

#include <windows.h>

#include <string_view>

#include "sim/programs.h"

namespace sim::cmd {

// Runs a whole command line ("cmd.exe /c ...") in the current process; returns the exit code.
DWORD main(std::u16string_view command_line, ProgramIo& io);

}  // namespace sim::cmd
