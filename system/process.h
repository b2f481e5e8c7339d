// System layer: child programs fed through a pipe, and this process's own interruptions,
// terminal and id.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// --- Child programs ------------------------------------------------------------------------------

// A program started by this one, with a pipe to its standard input.
struct SystemProcess;

struct SystemProcessOptions {
    // How much lower the child's scheduling priority is than this process's (0: the same). Best
    // effort: a child left at this process's priority still runs.
    int lowerPriorityBy = 0;
    // The pipe's capacity asked for; 0 leaves the system's default. Best effort.
    size_t pipeBytes = 0;
    // "NAME=value" entries added to this process's environment for the child, each only where
    // NAME is not set already.
    std::vector<std::string> environmentDefaults;
    // Files that take the child's standard output and error instead of this process's (empty:
    // this process's own). Each is made anew and must not exist yet (a name of the caller's own);
    // a symbolic link there is not followed.
    std::string outputPath;
    std::string errorPath;
};

// Starts command (command[0] is looked up on the search path as a shell would) with its standard
// input the read end of a new pipe and this process's standard output and error (or the files
// the options name). The child runs in a process group of its own, so that an interruption at
// the terminal (Ctrl-C) reaches only this program, and it takes interruptions the default way
// whatever this program does with them. From here on a write to a child that has gone fails
// instead of ending this process. Null with *error set when the child cannot be started.
SystemProcess* SystemStartProcess(const std::vector<std::string>& command,
                                  const SystemProcessOptions& options, std::string* error);

enum SystemWriteResult {
    SystemWriteOk,      // *written bytes were taken: 0 when the pipe stayed full meanwhile
    SystemWriteGone,    // the child has closed its input or ended
    SystemWriteFailed,  // any other error, which *error names
};
// Writes to the child's input what the pipe takes of data[0, size), waiting at most
// waitMilliseconds for it to take anything.
SystemWriteResult SystemWriteProcessInput(SystemProcess* process, const void* data, size_t size,
                                          int waitMilliseconds, size_t* written, std::string* error);
// The bytes written to the pipe that the child has not read yet; false when that cannot be told
// (the input is closed).
bool SystemProcessInputPending(SystemProcess* process, size_t* bytes);
// Ends the child's input: it reads what is pending, then sees the end of its input.
void SystemCloseProcessInput(SystemProcess* process);

enum SystemExitKind {
    SystemExitCode,    // value: the exit status it gave
    SystemExitSignal,  // value: the number of the signal that ended it
};
struct SystemExitStatus {
    SystemExitKind kind;
    int value;
};
// Whether the child ended by itself with exit status 0.
bool SystemExitSucceeded(SystemExitStatus status);
// "exit status 3", "killed by Segmentation fault": for messages.
std::string SystemDescribeExit(SystemExitStatus status);

// Waits at most `seconds` (0: only looks) for the child to end. True with *status once it has:
// it is then reaped. A child that is no longer this process's to wait for counts as ended with
// exit status 0.
bool SystemWaitProcess(SystemProcess* process, double seconds, SystemExitStatus* status);
// Whether the child has ended, leaving it for SystemWaitProcess to reap and report.
bool SystemProcessEnded(SystemProcess* process);
// Asks the child and every process it started to end (they may clean up first), or with forcibly
// ends them at once. Nothing once the child has been reaped.
void SystemStopProcess(SystemProcess* process, bool forcibly);
// The system's id of the child, for tools that watch it.
long long SystemProcessId(const SystemProcess* process);
// Closes the input if it is still open and frees the record; a child not reaped is left running.
// Null is ignored.
void SystemReleaseProcess(SystemProcess* process);

// --- This process ---------------------------------------------------------------------------------

enum SystemInterruption {
    SystemNotInterrupted,
    SystemInterrupted,  // an interruption at the terminal (Ctrl-C; SIGINT)
    SystemTerminated,   // a request to end from outside (SIGTERM)
};
// From here on an interruption or a request to end does not end the program: it is recorded, for
// SystemInterruptionRequested to report. Not for programs with a window, whose closing stands in
// for it.
void SystemCatchInterruptions();
// The last interruption recorded, or SystemNotInterrupted.
SystemInterruption SystemInterruptionRequested();
// The system's name for it ("SIGINT", "SIGTERM").
const char* SystemInterruptionName(SystemInterruption interruption);
// The exit status that says a program was ended by it (130, 143).
int SystemInterruptionExitStatus(SystemInterruption interruption);

// Whether the standard error stream is a terminal (where a self-updating line can be shown).
bool SystemErrorIsTerminal();
// This process's id in the system.
long long SystemOwnProcessId();
