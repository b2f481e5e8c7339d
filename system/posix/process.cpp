// Child programs and this process's signals on POSIX systems (posix_spawn, a non-blocking pipe,
// waitpid).
#include "system/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

// Starts a child program with a pipe as its standard input and follows it to its end.
// SystemStartProcess makes the record the other calls share; SystemWriteProcessInput feeds the
// pipe in pieces, SystemCloseProcessInput ends the input, and SystemWaitProcess collects the exit
// status. Until that wait reaps the child its id stays reserved, which is why stopping it depends
// on the reaped flag. Separately, a signal handler records SIGINT and SIGTERM in one variable,
// which SystemInterruptionRequested reads.
extern char** environ;

struct SystemProcess {
    pid_t pid = -1;
    int input = -1;  // the pipe's write end, non-blocking
    bool reaped = false;
};

namespace {

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// This process's environment with the defaults added where their names are not set.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& defaults) {
    std::vector<std::string> environment;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) environment.emplace_back(*e);
    for (const std::string& entry : defaults) {
        // The name keeps its '=' so that only whole names match: "LANG=C" gives "LANG=", which
        // matches "LANG=de" but not "LANGUAGE=en".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const bool set = std::any_of(environment.begin(), environment.end(), [&name](const std::string& e) {
            return e.compare(0, name.size(), name) == 0;
        });
        if (!set) environment.push_back(entry);
    }
    return environment;
}

volatile sig_atomic_t InterruptionSignal = 0;

void OnInterruption(int signal) { InterruptionSignal = signal; }

}  // namespace

SystemProcess* SystemStartProcess(const std::vector<std::string>& command,
                                  const SystemProcessOptions& options, std::string* error) {
    if (command.empty()) {
        *error = "no command to run";
        return nullptr;
    }
    // A write to a child that has gone must fail with EPIPE rather than end this process.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    // Close-on-exec keeps the child from inheriting the write end; holding it, the child would
    // never see the end of its own input.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return nullptr;
    }
    if (options.pipeBytes > 0)
        fcntl(fds[1], F_SETPIPE_SZ,
              static_cast<int>(options.pipeBytes));  // a smaller pipe only costs wake-ups
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);  // dup2 clears close-on-exec on 0
    const int outputFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    if (!options.outputPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, options.outputPath.c_str(), outputFlags, 0600);
    if (!options.errorPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, options.errorPath.c_str(), outputFlags, 0600);
    // Its own process group, every signal unblocked and the stop signals and SIGPIPE at their
    // defaults, whatever this program does with them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGPIPE}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    // exec resets caught signals by itself but leaves ignored ones ignored, as SIGPIPE is since
    // the call above, so the defaults have to be asked for.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Group 0 means a new group whose id is the child's own pid; SystemStopProcess relies on that
    // when it signals -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> arguments = command;
    std::vector<char*> argv;
    // posix_spawnp takes pointers to writable characters, with a null at the end. They point into
    // the copied strings, so arguments must stay unchanged until the call returns.
    for (std::string& a : arguments) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<std::string> environment = ChildEnvironment(options.environmentDefaults);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy closed, the parent no longer counts as a reader, so its writes can fail with
    // EPIPE once the child's side is gone.
    close(fds[0]);
    if (spawned != 0) {
        close(fds[1]);
        *error = "cannot run " + command[0] + ": " + std::strerror(spawned);
        return nullptr;
    }
    if (options.lowerPriorityBy > 0) {
        // -1 is also a valid priority, so only errno tells an error apart, and it must be cleared
        // first.
        errno = 0;
        int base = getpriority(PRIO_PROCESS, 0);
        if (errno != 0) base = 0;
        // A higher nice value means a lower priority, and 19 is the limit: lowering by 10 takes
        // base 5 to 15, but base 12 to 19 and not 22.
        setpriority(PRIO_PROCESS, static_cast<id_t>(child), std::min(base + options.lowerPriorityBy, 19));
    }
    // Only the write end changes; the read end has status flags of its own, so the child's reads
    // still block.
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    SystemProcess* process = new SystemProcess;
    process->pid = child;
    process->input = fds[1];
    return process;
}

SystemWriteResult SystemWriteProcessInput(SystemProcess* process, const void* data, size_t size,
                                          int waitMilliseconds, size_t* written, std::string* error) {
    *written = 0;
    if (process->input < 0) return SystemWriteGone;
    pollfd p = {process->input, POLLOUT, 0};
    const int ready = poll(&p, 1, waitMilliseconds);
    if (ready < 0 && errno != EINTR) {
        *error = std::strerror(errno);
        return SystemWriteFailed;
    }
    // A pipe still full after the wait, or a poll cut short by a signal, counts as success with
    // nothing written, so the caller can offer the same data again.
    if (ready <= 0 || size == 0) return SystemWriteOk;
    const ssize_t n = write(process->input, data, size);
    if (n > 0) {
        *written = static_cast<size_t>(n);
        return SystemWriteOk;
    }
    if (n < 0 && errno == EPIPE) return SystemWriteGone;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        *error = std::strerror(errno);
        return SystemWriteFailed;
    }
    if ((p.revents & (POLLERR | POLLHUP)) != 0) return SystemWriteGone;
    return SystemWriteOk;
}

bool SystemProcessInputPending(SystemProcess* process, size_t* bytes) {
    int left = 0;
    if (process->input < 0 || ioctl(process->input, FIONREAD, &left) != 0 || left < 0) return false;
    *bytes = static_cast<size_t>(left);
    return true;
}

void SystemCloseProcessInput(SystemProcess* process) {
    if (process->input >= 0) close(process->input);
    // The -1 lets SystemReleaseProcess call this again without closing a number that may by then
    // belong to another file.
    process->input = -1;
}

bool SystemExitSucceeded(SystemExitStatus status) {
    return status.kind == SystemExitCode && status.value == 0;
}

std::string SystemDescribeExit(SystemExitStatus status) {
    if (status.kind == SystemExitSignal) return std::string("killed by ") + strsignal(status.value);
    return "exit status " + std::to_string(status.value);
}

bool SystemWaitProcess(SystemProcess* process, double seconds, SystemExitStatus* status) {
    const double until = NowSeconds() + seconds;
    for (;;) {
        int raw = 0;
        const pid_t done = process->reaped ? -1 : waitpid(process->pid, &raw, WNOHANG);
        if (done == process->pid) {
            process->reaped = true;
            if (WIFSIGNALED(raw))
                *status = {SystemExitSignal, WTERMSIG(raw)};
            else
                *status = {SystemExitCode, WIFEXITED(raw) ? WEXITSTATUS(raw) : raw};
            return true;
        }
        if (done < 0 && errno != EINTR) {  // not this process's child any more: nothing to wait for
            process->reaped = true;
            *status = {SystemExitCode, 0};
            return true;
        }
        // Checked after the look at the child, so that even a wait of 0 seconds looks once.
        if (NowSeconds() >= until) return false;
        // A wait of 0.05 seconds looks every millisecond, one of 2 seconds every 10, so the return
        // can come about one sleep after the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(seconds < 0.1 ? 1 : 10));
    }
}

bool SystemProcessEnded(SystemProcess* process) {
    if (process->reaped) return true;
    siginfo_t exited = {};
    // WNOWAIT leaves the child unreaped. While it runs, WNOHANG lets waitid succeed with si_pid at
    // 0, hence the zeroed record; a failed call counts as ended.
    return waitid(P_PID, static_cast<id_t>(process->pid), &exited, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           exited.si_pid != 0;
}

// The child leads the process group it was started in, and whatever it started itself (a shell's
// commands) is in that group too: the signal goes to the whole group, so that nothing the child
// started outlives it holding the pipes this program shares with it. Once the child is reaped its
// id may name another group, so nothing is signalled then.
void SystemStopProcess(SystemProcess* process, bool forcibly) {
    if (!process->reaped) kill(-process->pid, forcibly ? SIGKILL : SIGTERM);
}

long long SystemProcessId(const SystemProcess* process) { return process->pid; }

void SystemReleaseProcess(SystemProcess* process) {
    if (process == nullptr) return;
    SystemCloseProcessInput(process);
    delete process;
}

void SystemCatchInterruptions() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    // sa_flags stays 0, without SA_RESTART, so a blocking read or write can return early with
    // EINTR instead of being resumed by the system.
    action.sa_handler = OnInterruption;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

SystemInterruption SystemInterruptionRequested() {
    switch (InterruptionSignal) {
    case 0:
        return SystemNotInterrupted;
    case SIGINT:
        return SystemInterrupted;
    default:
        return SystemTerminated;
    }
}

const char* SystemInterruptionName(SystemInterruption interruption) {
    return interruption == SystemInterrupted ? "SIGINT" : "SIGTERM";
}

int SystemInterruptionExitStatus(SystemInterruption interruption) {
    // Shells report a program ended by signal n as 128 + n: SIGINT is 2 and gives 130, SIGTERM is
    // 15 and gives 143.
    return 128 + (interruption == SystemInterrupted ? SIGINT : SIGTERM);
}

bool SystemErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

long long SystemOwnProcessId() { return static_cast<long long>(getpid()); }
