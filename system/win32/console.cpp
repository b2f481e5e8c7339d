// A windowed (GUI subsystem) program starts with no console: when it was started from one, its
// standard output and error go to that console, unless they already lead somewhere (a file, a pipe).
// Linked into the windowed program only; runs before main.
#include <windows.h>

#include <cstdio>

namespace {

bool Usable(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

[[maybe_unused]] const bool ConsoleAttached = [] {
    const bool output = Usable(STD_OUTPUT_HANDLE), error = Usable(STD_ERROR_HANDLE);
    if ((output && error) || !AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    if (!output) std::freopen("CONOUT$", "w", stdout);
    if (!error) std::freopen("CONOUT$", "w", stderr);
    return true;
}();

}  // namespace
