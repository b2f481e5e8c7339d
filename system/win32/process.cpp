// Child programs and this process's interruptions on Windows: CreateProcessW with an anonymous
// pipe as the child's input, a job object that ends children with this program, and the console's
// control handler.
#include "system/process.h"

#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwctype>
#include <thread>

struct SystemProcess {
    HANDLE process = nullptr;
    DWORD id = 0;
    HANDLE input = nullptr;  // the pipe's write end
    HANDLE peek = nullptr;   // this process's own copy of the read end, to count what is unread
    HANDLE group = nullptr;  // the child's own job: the child and every process it starts
    size_t capacity = 0;     // what the pipe holds before a write would wait
    bool reaped = false;
};

namespace {

// What a pipe asked for no particular size holds: Windows' own default is a page.
constexpr size_t DefaultPipeBytes = 64 * 1024;

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], length);
    return wide;
}

std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

// One argument as the C runtime's command-line parser reads it back: quoted when it holds spaces,
// tabs or quotes (or is empty), with the backslashes before a quote, and before the closing quote,
// doubled.
void AppendQuoted(std::wstring* line, const std::wstring& argument) {
    if (!line->empty()) line->push_back(L' ');
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line->append(argument);
        return;
    }
    line->push_back(L'"');
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line->append(backslashes * 2 + 1, L'\\');
        else
            line->append(backslashes, L'\\');
        backslashes = 0;
        line->push_back(c);
    }
    line->append(backslashes * 2, L'\\');
    line->push_back(L'"');
}

// This process's environment block with the defaults added where their names (which Windows
// compares without regard to case) are not set.
std::wstring ChildEnvironment(const std::vector<std::string>& defaults) {
    std::wstring block;
    std::vector<std::wstring> names;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* e = strings; e && *e; e += wcslen(e) + 1) {
        const std::wstring entry = e;
        block.append(entry).push_back(L'\0');
        // Entries such as "=C:=C:\\" name a drive's folder; their name starts after the first '='.
        const size_t equals = entry.find(L'=', 1);
        std::wstring name = entry.substr(0, equals);
        for (wchar_t& c : name) c = wchar_t(std::towupper(c));
        names.push_back(name);
    }
    if (strings) FreeEnvironmentStringsW(strings);
    for (const std::string& entry : defaults) {
        const std::wstring wide = Wide(entry);
        std::wstring name = wide.substr(0, wide.find(L'='));
        for (wchar_t& c : name) c = wchar_t(std::towupper(c));
        bool set = false;
        for (const std::wstring& n : names) set = set || n == name;
        if (!set) block.append(wide).push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// Every child joins this job; the job ends them when this process ends, however it ends, so an
// encoder never outlives the program. Each child also has a job of its own nested in it (ChildJob),
// through which stopping the child stops what it started.
HANDLE ChildrenJob() {
    static HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return made;
    }();
    return job;
}

// A job for one child and what it starts, nested in ChildrenJob (a job for a process already in a
// job must be empty, and then nests in that one). Closing it ends nothing: the outer job does that
// when this program ends.
HANDLE ChildJob(HANDLE child) {
    const HANDLE outer = ChildrenJob();
    if (outer) AssignProcessToJobObject(outer, child);
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job && !AssignProcessToJobObject(job, child)) {
        CloseHandle(job);
        job = nullptr;
    }
    return job;
}

bool HasFolder(const std::string& name) { return name.find_first_of("/\\:") != std::string::npos; }

volatile LONG InterruptionEvent = -1;  // the last control event, or -1

BOOL WINAPI OnControlEvent(DWORD event) {
    InterruptionEvent = LONG(event);
    // For these the system ends the process once the handler returns: wait, so that the program
    // gets to stop in order (the system still ends it after a few seconds).
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

}  // namespace

SystemProcess* SystemStartProcess(const std::vector<std::string>& command,
                                  const SystemProcessOptions& options, std::string* error) {
    if (command.empty()) {
        *error = "no command to run";
        return nullptr;
    }
    const size_t capacity = options.pipeBytes > 0 ? options.pipeBytes : DefaultPipeBytes;
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, DWORD(capacity))) {
        *error = "cannot make a pipe: " + SystemMessage(GetLastError());
        return nullptr;
    }
    // The child inherits only its copy of the read end (and the standard handles).
    HANDLE childInput = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), readEnd, GetCurrentProcess(), &childInput, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
        *error = "cannot make a pipe: " + SystemMessage(GetLastError());
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return nullptr;
    }
    // Files for the child's output and errors, made anew and inherited by it alone.
    HANDLE childOutput = nullptr, childErrors = nullptr;
    auto newFile = [&](const std::string& path, HANDLE* file) {
        if (path.empty()) return true;
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        *file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherit,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (*file != INVALID_HANDLE_VALUE) return true;
        *file = nullptr;
        *error = "cannot make " + path + ": " + SystemMessage(GetLastError());
        return false;
    };
    if (!newFile(options.outputPath, &childOutput) || !newFile(options.errorPath, &childErrors)) {
        if (childOutput) CloseHandle(childOutput);
        CloseHandle(childInput);
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return nullptr;
    }
    std::wstring line;
    for (const std::string& argument : command) AppendQuoted(&line, Wide(argument));
    std::wstring environment = ChildEnvironment(options.environmentDefaults);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput ? childOutput : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = childErrors ? childErrors : GetStdHandle(STD_ERROR_HANDLE);
    // A process group of its own: Ctrl-C at the console reaches only this program, which then
    // ends the child's input.
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED;
    if (options.lowerPriorityBy > 0) flags |= BELOW_NORMAL_PRIORITY_CLASS;
    PROCESS_INFORMATION child = {};
    // Without an application name the program is looked for beside this one, in the working
    // folder, the system's folders and PATH, with ".exe" added.
    const BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, flags, &environment[0],
                                        nullptr, &startup, &child);
    const DWORD failure = GetLastError();
    CloseHandle(childInput);
    if (childOutput) CloseHandle(childOutput);
    if (childErrors) CloseHandle(childErrors);
    if (!started) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        if ((failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) && !HasFolder(command[0]))
            *error =
                "cannot run " + command[0] + ": no " + command[0] + ".exe next to the program or on PATH";
        else
            *error = "cannot run " + command[0] + ": " + SystemMessage(failure);
        return nullptr;
    }
    const HANDLE group = ChildJob(child.hProcess);
    ResumeThread(child.hThread);
    CloseHandle(child.hThread);
    SystemProcess* process = new SystemProcess;
    process->process = child.hProcess;
    process->id = child.dwProcessId;
    process->input = writeEnd;
    process->peek = readEnd;
    process->capacity = capacity;
    process->group = group;
    return process;
}

SystemWriteResult SystemWriteProcessInput(SystemProcess* process, const void* data, size_t size,
                                          int waitMilliseconds, size_t* written, std::string* error) {
    *written = 0;
    if (!process->input) return SystemWriteGone;
    // An anonymous pipe has no non-blocking writes: write only what fits, as the unread bytes
    // tell, so that a child that stops reading cannot block this thread.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        if (SystemProcessEnded(process)) return SystemWriteGone;
        size_t pending = 0;
        if (!SystemProcessInputPending(process, &pending)) return SystemWriteGone;
        if (pending < process->capacity) {
            if (size == 0) return SystemWriteOk;
            const size_t room = process->capacity - pending;
            const DWORD chunk = DWORD(size < room ? size : room);
            DWORD done = 0;
            if (!WriteFile(process->input, data, chunk, &done, nullptr)) {
                const DWORD failure = GetLastError();
                if (failure == ERROR_BROKEN_PIPE || failure == ERROR_NO_DATA) return SystemWriteGone;
                *error = SystemMessage(failure);
                return SystemWriteFailed;
            }
            *written = done;
            return SystemWriteOk;
        }
        if (std::chrono::steady_clock::now() >= until) return SystemWriteOk;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool SystemProcessInputPending(SystemProcess* process, size_t* bytes) {
    DWORD available = 0;
    if (!process->input || !process->peek ||
        !PeekNamedPipe(process->peek, nullptr, 0, nullptr, &available, nullptr))
        return false;
    *bytes = available;
    return true;
}

void SystemCloseProcessInput(SystemProcess* process) {
    if (process->input) CloseHandle(process->input);
    if (process->peek) CloseHandle(process->peek);
    process->input = nullptr;
    process->peek = nullptr;
}

bool SystemExitSucceeded(SystemExitStatus status) {
    return status.kind == SystemExitCode && status.value == 0;
}

std::string SystemDescribeExit(SystemExitStatus status) {
    if (status.kind == SystemExitSignal) {
        char text[64];
        std::snprintf(text, sizeof text, "ended by exception 0x%08X", static_cast<unsigned>(status.value));
        return text;
    }
    return "exit status " + std::to_string(status.value);
}

bool SystemWaitProcess(SystemProcess* process, double seconds, SystemExitStatus* status) {
    if (process->reaped) {
        *status = {SystemExitCode, 0};
        return true;
    }
    const DWORD milliseconds = seconds <= 0 ? 0 : seconds > 4e6 ? INFINITE - 1 : DWORD(seconds * 1000);
    if (WaitForSingleObject(process->process, milliseconds) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(process->process, &code);
    process->reaped = true;
    // Codes of the NTSTATUS error range are exceptions (0xC0000005, an access violation), the
    // nearest thing to a signal.
    if (code >= 0xC0000000u)
        *status = {SystemExitSignal, static_cast<int>(code)};
    else
        *status = {SystemExitCode, static_cast<int>(code)};
    return true;
}

bool SystemProcessEnded(SystemProcess* process) {
    return process->reaped || WaitForSingleObject(process->process, 0) == WAIT_OBJECT_0;
}

void SystemStopProcess(SystemProcess* process, bool forcibly) {
    if (process->reaped) return;
    // A console program in a group of its own takes Ctrl-Break as its request to end; without a
    // shared console there is no gentler way than ending it.
    // The Ctrl-Break goes to the child's process group, which what it started shares.
    if (!forcibly && GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process->id)) return;
    if (!process->group || !TerminateJobObject(process->group, 1)) TerminateProcess(process->process, 1);
}

long long SystemProcessId(const SystemProcess* process) { return process->id; }

void SystemReleaseProcess(SystemProcess* process) {
    if (process == nullptr) return;
    SystemCloseProcessInput(process);
    if (process->process) CloseHandle(process->process);
    if (process->group) CloseHandle(process->group);
    delete process;
}

void SystemCatchInterruptions() { SetConsoleCtrlHandler(OnControlEvent, TRUE); }

SystemInterruption SystemInterruptionRequested() {
    const LONG event = InterruptionEvent;
    if (event < 0) return SystemNotInterrupted;
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SystemInterrupted : SystemTerminated;
}

const char* SystemInterruptionName(SystemInterruption interruption) {
    const LONG event = InterruptionEvent;
    if (interruption == SystemInterrupted) return event == CTRL_BREAK_EVENT ? "Ctrl-Break" : "Ctrl-C";
    return "console close";
}

// The statuses a shell on POSIX systems gives for SIGINT and SIGTERM, so scripts read them alike.
int SystemInterruptionExitStatus(SystemInterruption interruption) {
    return interruption == SystemInterrupted ? 130 : 143;
}

bool SystemErrorIsTerminal() {
    DWORD mode = 0;
    return _isatty(_fileno(stderr)) && GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
}

long long SystemOwnProcessId() { return static_cast<long long>(GetCurrentProcessId()); }
