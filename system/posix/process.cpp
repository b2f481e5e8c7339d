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

extern char** environ;

struct PlatformProcess {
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

PlatformProcess* PlatformStartProcess(const std::vector<std::string>& command,
                                      const PlatformProcessOptions& options, std::string* error) {
    if (command.empty()) {
        *error = "no command to run";
        return nullptr;
    }
    // A write to a child that has gone must fail with EPIPE rather than end this process.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return nullptr;
    }
    if (options.pipeBytes > 0)
        fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(options.pipeBytes));  // a smaller pipe only costs wake-ups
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
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> arguments = command;
    std::vector<char*> argv;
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
    close(fds[0]);
    if (spawned != 0) {
        close(fds[1]);
        *error = "cannot run " + command[0] + ": " + std::strerror(spawned);
        return nullptr;
    }
    if (options.lowerPriorityBy > 0) {
        errno = 0;
        int base = getpriority(PRIO_PROCESS, 0);
        if (errno != 0) base = 0;
        setpriority(PRIO_PROCESS, static_cast<id_t>(child), std::min(base + options.lowerPriorityBy, 19));
    }
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    PlatformProcess* process = new PlatformProcess;
    process->pid = child;
    process->input = fds[1];
    return process;
}

PlatformWriteResult PlatformWriteProcessInput(PlatformProcess* process, const void* data, size_t size,
                                              int waitMilliseconds, size_t* written, std::string* error) {
    *written = 0;
    if (process->input < 0) return PlatformWriteGone;
    pollfd p = {process->input, POLLOUT, 0};
    const int ready = poll(&p, 1, waitMilliseconds);
    if (ready < 0 && errno != EINTR) {
        *error = std::strerror(errno);
        return PlatformWriteFailed;
    }
    if (ready <= 0 || size == 0) return PlatformWriteOk;
    const ssize_t n = write(process->input, data, size);
    if (n > 0) {
        *written = static_cast<size_t>(n);
        return PlatformWriteOk;
    }
    if (n < 0 && errno == EPIPE) return PlatformWriteGone;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        *error = std::strerror(errno);
        return PlatformWriteFailed;
    }
    if ((p.revents & (POLLERR | POLLHUP)) != 0) return PlatformWriteGone;
    return PlatformWriteOk;
}

bool PlatformProcessInputPending(PlatformProcess* process, size_t* bytes) {
    int left = 0;
    if (process->input < 0 || ioctl(process->input, FIONREAD, &left) != 0 || left < 0) return false;
    *bytes = static_cast<size_t>(left);
    return true;
}

void PlatformCloseProcessInput(PlatformProcess* process) {
    if (process->input >= 0) close(process->input);
    process->input = -1;
}

bool PlatformExitSucceeded(PlatformExitStatus status) {
    return status.kind == PlatformExitCode && status.value == 0;
}

std::string PlatformDescribeExit(PlatformExitStatus status) {
    if (status.kind == PlatformExitSignal) return std::string("killed by ") + strsignal(status.value);
    return "exit status " + std::to_string(status.value);
}

bool PlatformWaitProcess(PlatformProcess* process, double seconds, PlatformExitStatus* status) {
    const double until = NowSeconds() + seconds;
    for (;;) {
        int raw = 0;
        const pid_t done = process->reaped ? -1 : waitpid(process->pid, &raw, WNOHANG);
        if (done == process->pid) {
            process->reaped = true;
            if (WIFSIGNALED(raw))
                *status = {PlatformExitSignal, WTERMSIG(raw)};
            else
                *status = {PlatformExitCode, WIFEXITED(raw) ? WEXITSTATUS(raw) : raw};
            return true;
        }
        if (done < 0 && errno != EINTR) {  // not this process's child any more: nothing to wait for
            process->reaped = true;
            *status = {PlatformExitCode, 0};
            return true;
        }
        if (NowSeconds() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(seconds < 0.1 ? 1 : 10));
    }
}

bool PlatformProcessEnded(PlatformProcess* process) {
    if (process->reaped) return true;
    siginfo_t exited = {};
    return waitid(P_PID, static_cast<id_t>(process->pid), &exited, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           exited.si_pid != 0;
}

// The child leads the process group it was started in, and whatever it started itself (a shell's
// commands) is in that group too: the signal goes to the whole group, so that nothing the child
// started outlives it holding the pipes this program shares with it. Once the child is reaped its
// id may name another group, so nothing is signalled then.
void PlatformStopProcess(PlatformProcess* process, bool forcibly) {
    if (!process->reaped) kill(-process->pid, forcibly ? SIGKILL : SIGTERM);
}

long long PlatformProcessId(const PlatformProcess* process) { return process->pid; }

void PlatformReleaseProcess(PlatformProcess* process) {
    if (process == nullptr) return;
    PlatformCloseProcessInput(process);
    delete process;
}

void PlatformCatchInterruptions() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnInterruption;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

PlatformInterruption PlatformInterruptionRequested() {
    switch (InterruptionSignal) {
    case 0:
        return PlatformNotInterrupted;
    case SIGINT:
        return PlatformInterrupted;
    default:
        return PlatformTerminated;
    }
}

const char* PlatformInterruptionName(PlatformInterruption interruption) {
    return interruption == PlatformInterrupted ? "SIGINT" : "SIGTERM";
}

int PlatformInterruptionExitStatus(PlatformInterruption interruption) {
    return 128 + (interruption == PlatformInterrupted ? SIGINT : SIGTERM);
}

bool PlatformErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

long long PlatformOwnProcessId() { return static_cast<long long>(getpid()); }
