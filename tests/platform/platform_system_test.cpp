// The operating system's services behind platform/: what they report, not how they do it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "system/files.h"
#include "system/memory.h"
#include "system/process.h"
#include "system/threads.h"

namespace {

namespace fs = std::filesystem;

// The process id in the name keeps two runs of this program at the same time from writing each
// other's files. Some of these paths go into shell commands between single quotes, so a name must
// not contain one.
std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "platform_system_test_" + std::to_string(SystemOwnProcessId()) + "_" + name;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends. The
// callbacks below need that: the new contents are on disk before the reader goes on.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison and not as an error of its own.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// --- Whole-file reads ------------------------------------------------------------------------------

// A room that hands out heap blocks, counts them, and can change the file while it is being read:
// change(path, n) runs on the n-th take, after the reader has measured the file and before it reads.
struct CountingRoom {
    std::string path;
    void (*change)(const std::string& path, int take) = nullptr;
    size_t limit = SIZE_MAX;  // takes of more bytes than this get no room
    // A refused request counts in takes but not in granted, so granted minus givenBack is the
    // number of blocks the reader still holds.
    int takes = 0, granted = 0, givenBack = 0;
    std::vector<size_t> sizes;  // asked for, in order
};

// The callback gets the count from before this take, so the first call sees 0. The size is
// recorded and the take counted before the limit is checked, which is why the "no room" case (10
// bytes against a limit of 4) still expects one take.
char* Take(void* context, size_t bytes) {
    CountingRoom* room = static_cast<CountingRoom*>(context);
    room->sizes.push_back(bytes);
    if (room->change) room->change(room->path, room->takes);
    ++room->takes;
    if (bytes > room->limit) return nullptr;
    ++room->granted;
    return static_cast<char*>(std::malloc(bytes));
}

// Each call counts, so giving back a take that was refused would upset the balance the read test
// checks. The size is not needed because the blocks come from malloc.
void GiveBack(void* context, char* bytes, size_t) {
    ++static_cast<CountingRoom*>(context)->givenBack;
    std::free(bytes);
}

// Acts on take 0 only, so the second attempt meets a file that keeps still: "start" has 5 bytes
// when first measured and 14 once "-and-more" is added, hence two takes.
void GrowOnFirstTake(const std::string& path, int take) {
    if (take == 0) std::ofstream(path, std::ios::binary | std::ios::app) << "-and-more";
}
void ShrinkOnFirstTake(const std::string& path, int take) {
    if (take == 0) WriteText(path, "short");
}
// Only one take is expected here: the next attempt finds an empty file, which needs no room, and
// the block from the first attempt has to be given back.
void EmptyOnFirstTake(const std::string& path, int take) {
    if (take == 0) WriteText(path, "");
}
// Adds a byte at each take, so the size just measured is already out of date every time and the
// reader uses up its attempts.
void GrowOnEveryTake(const std::string& path, int) {
    std::ofstream(path, std::ios::binary | std::ios::app) << "x";
}

struct ReadCase {
    const char* name;
    // Null and "" are different cases: with "" the file exists and is empty, which is a successful
    // read.
    const char* contents;  // written to the file first; null: no file at all
    void (*change)(const std::string&, int);
    size_t limit;
    SystemReadResult result;
    const char* read;  // what the read returns on SystemReadOk
    int takes;         // rooms taken (the one kept on success is not given back)
};

const ReadCase ReadCases[] = {
    {"a plain file", "v 1 2 3\nf 1 2 3\n", nullptr, SIZE_MAX, SystemReadOk, "v 1 2 3\nf 1 2 3\n", 1},
    {"an empty file takes no room", "", nullptr, SIZE_MAX, SystemReadOk, "", 0},
    {"a missing file", nullptr, nullptr, SIZE_MAX, SystemReadCannotOpen, "", 0},
    {"no room", "0123456789", nullptr, 4, SystemReadNoRoom, "", 1},
    {"grown while read: read again whole", "start", GrowOnFirstTake, SIZE_MAX, SystemReadOk, "start-and-more",
     2},
    {"shrunk while read: read again", "a longer text", ShrinkOnFirstTake, SIZE_MAX, SystemReadOk, "short", 2},
    {"emptied while read", "some text", EmptyOnFirstTake, SIZE_MAX, SystemReadOk, "", 1},
    {"never still: given up", "abc", GrowOnEveryTake, SIZE_MAX, SystemReadKeptChanging, "",
     SystemReadAttempts},
};

// Runs each row against a fresh CountingRoom and checks the result, the number of takes and the
// balance of blocks. All rows use the same path, so the file is removed both before and after each
// one; a leftover would turn the missing file into a readable one.
TEST(SystemFiles, WholeFileReadsRecheckTheSizeAndGiveBackWhatTheyDoNotKeep) {
    for (const ReadCase& c : ReadCases) {
        SCOPED_TRACE(c.name);
        CountingRoom room;
        room.path = TempPath("read.txt");
        room.change = c.change;
        room.limit = c.limit;
        std::remove(room.path.c_str());
        if (c.contents) WriteText(room.path, c.contents);
        // Neither start value is a valid answer for an empty file, so that row passes only if the
        // reader itself sets the pointer to null and the size to 0.
        char* bytes = reinterpret_cast<char*>(1);
        size_t size = 1;
        const SystemReadResult result =
            SystemReadWholeFile(room.path.c_str(), {Take, GiveBack, &room}, &bytes, &size);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(room.takes, c.takes);
        // A block changes hands only on success with at least one byte. In the emptied file's row
        // one block was granted and none kept, so one must come back; in the plain row one was
        // granted and kept, so none does.
        const int kept = result == SystemReadOk && size > 0 ? 1 : 0;
        EXPECT_EQ(room.givenBack, room.granted - kept) << "every room not handed over is given back";
        if (result == SystemReadOk) {
            // An empty file comes back as a null pointer, from which a std::string must not be
            // built.
            EXPECT_EQ(std::string(bytes ? bytes : "", size), c.read);
            if (size == 0) {
                EXPECT_EQ(bytes, nullptr);
            }
        }
        // The block handed over now belongs to the caller and came from malloc in Take, so free is
        // its counterpart.
        if (kept) std::free(bytes);
        std::remove(room.path.c_str());
    }
}

TEST(SystemFiles, FoldersAreRefusedAndStreamsAreReadToTheirEnd) {
    CountingRoom room;
    char* bytes = nullptr;
    size_t size = 0;
    EXPECT_EQ(SystemReadWholeFile(::testing::TempDir().c_str(), {Take, GiveBack, &room}, &bytes, &size),
              SystemReadCannotOpen);
    // The folder must be refused before room is asked for. The same room serves the stream below,
    // whose check of the sizes expects a single entry, so a take here would upset that as well.
    EXPECT_EQ(room.takes, 0);

    // A pipe has no size to go by: more than the reader's first chunk comes through it, into one
    // room of the stream's length.
    const std::string fifo = TempPath("stream");
    // mkfifo fails if the path already exists, for example after a run that was cut short.
    std::remove(fifo.c_str());
    ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
    std::string text;
    for (int i = 0; text.size() < 300000; ++i) text += std::to_string(i) + "\n";
    // The writer needs a thread of its own: opening a FIFO for writing waits for a reader, and the
    // pipe holds less than this text, so writing and reading in turn on one thread would hang.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
    const SystemReadResult result = SystemReadWholeFile(fifo.c_str(), {Take, GiveBack, &room}, &bytes, &size);
    // Joined before the first ASSERT, because a failed ASSERT returns from the test and destroying
    // a thread that is still joinable ends the program.
    writer.join();
    ASSERT_EQ(result, SystemReadOk);
    EXPECT_EQ(room.sizes, std::vector<size_t>{text.size()});
    // Compared inside EXPECT_TRUE so that a failure does not print two texts of 300 KB.
    EXPECT_TRUE(std::string(bytes, size) == text);
    std::free(bytes);
    std::remove(fifo.c_str());
}

TEST(SystemFiles, TheProgramsOwnPathIsThisTestsFile) {
    const std::string path = SystemExecutablePath(nullptr);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(fs::path(path).is_absolute()) << path;
    // Tied to the name of the built test program: renaming it means changing this line too.
    EXPECT_EQ(fs::path(path).filename(), "platform_system_test");
    std::error_code error;
    EXPECT_TRUE(fs::is_regular_file(path, error)) << path;
}

// --- Memory ------------------------------------------------------------------------------------------

TEST(SystemMemory, HugePageMappingsAreWholeAlignedZeroedPages) {
    // The size goes in as a request and comes out as what was mapped: one byte more than a page
    // becomes two pages.
    size_t bytes = SystemHugePageBytes + 1;
    unsigned char* memory = static_cast<unsigned char*>(SystemMapHugePages(&bytes));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(bytes, 2 * SystemHugePageBytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % SystemHugePageBytes, 0u);
    EXPECT_EQ(memory[0], 0);
    EXPECT_EQ(memory[bytes - 1], 0);
    memory[bytes - 1] = 7;  // writable to its last byte
    // Takes the rounded size that the mapping call wrote back, not the size first asked for.
    SystemUnmapMemory(memory, bytes);
    // Rounding this up to whole pages would go past SIZE_MAX, so the call must refuse it and not
    // wrap round to a small mapping.
    size_t tooLarge = SIZE_MAX - 1;
    EXPECT_EQ(SystemMapHugePages(&tooLarge), nullptr);
}

// --- Child processes ---------------------------------------------------------------------------------

struct ExitCase {
    const char* name;
    std::vector<std::string> command;
    SystemExitKind kind;
    // The exit status or the signal number, depending on kind.
    int value;
    const char* description;
};

// In the signal rows $$ is the shell's own process id, so the child that was started is the one
// that dies. The descriptions contain the C library's wording for the signals, which can differ on
// another system.
const ExitCase ExitCases[] = {
    {"success", {"sh", "-c", "exit 0"}, SystemExitCode, 0, "exit status 0"},
    {"failure", {"sh", "-c", "exit 3"}, SystemExitCode, 3, "exit status 3"},
    {"the largest status", {"sh", "-c", "exit 255"}, SystemExitCode, 255, "exit status 255"},
    {"ended by a signal", {"sh", "-c", "kill -TERM $$"}, SystemExitSignal, SIGTERM, "killed by Terminated"},
    {"crashed", {"sh", "-c", "kill -SEGV $$"}, SystemExitSignal, SIGSEGV, "killed by Segmentation fault"},
};

TEST(SystemProcess, HowAChildEndedIsReported) {
    for (const ExitCase& c : ExitCases) {
        SCOPED_TRACE(c.name);
        std::string error;
        SystemProcess* child = SystemStartProcess(c.command, {}, &error);
        ASSERT_NE(child, nullptr) << error;
        // Starts at -1, a value no row expects, so a wait that returned true without filling in
        // the status would be noticed.
        SystemExitStatus status = {SystemExitCode, -1};
        ASSERT_TRUE(SystemWaitProcess(child, 10, &status));
        EXPECT_EQ(status.kind, c.kind);
        EXPECT_EQ(status.value, c.value);
        EXPECT_EQ(SystemExitSucceeded(status), c.kind == SystemExitCode && c.value == 0);
        EXPECT_EQ(SystemDescribeExit(status), c.description);
        EXPECT_TRUE(SystemProcessEnded(child));
        SystemReleaseProcess(child);
    }
}

// cat copies its input until end of file, so the child must still be running after the write and
// may end only once its input is closed.
TEST(SystemProcess, WhatIsWrittenReachesTheChildWhichEndsWithItsInput) {
    const std::string out = TempPath("child.txt");
    std::string error;
    SystemProcess* child = SystemStartProcess({"sh", "-c", "cat > '" + out + "'"}, {}, &error);
    ASSERT_NE(child, nullptr) << error;
    EXPECT_GT(SystemProcessId(child), 0);
    const std::string text = "frames in order\n";
    size_t written = 0;
    ASSERT_EQ(SystemWriteProcessInput(child, text.data(), text.size(), 1000, &written, &error), SystemWriteOk)
        << error;
    EXPECT_EQ(written, text.size());
    SystemExitStatus status;
    EXPECT_FALSE(SystemWaitProcess(child, 0.1, &status)) << "it waits for the rest of its input";
    SystemCloseProcessInput(child);
    size_t pending = 0;
    EXPECT_FALSE(SystemProcessInputPending(child, &pending)) << "nothing to tell once the input is closed";
    ASSERT_TRUE(SystemWaitProcess(child, 10, &status));
    EXPECT_TRUE(SystemExitSucceeded(status)) << SystemDescribeExit(status);
    // Read only after the child has ended, when cat has written everything it received.
    EXPECT_EQ(ReadText(out), text);
    SystemReleaseProcess(child);
    std::remove(out.c_str());
}

TEST(SystemProcess, AChildThatLeavesOrWillNotEndIsHandled) {
    std::string error;
    // A program that cannot be run is reported by the start call itself, as null with a message,
    // and not later as a child with a failing exit status.
    EXPECT_EQ(SystemStartProcess({"no-such-program-here"}, {}, &error), nullptr);
    EXPECT_NE(error.find("cannot run no-such-program-here"), std::string::npos) << error;

    // A child that has gone: the write says so instead of ending this process.
    SystemProcess* gone = SystemStartProcess({"sh", "-c", "exit 0"}, {}, &error);
    ASSERT_NE(gone, nullptr) << error;
    while (!SystemProcessEnded(gone)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // At 1 MiB this is more than a pipe holds by default on Linux (64 KiB), so one write cannot
    // simply vanish into the buffer.
    const std::vector<char> data(1 << 20, 'x');
    size_t written = 0;
    SystemWriteResult result = SystemWriteOk;
    // Allows some writes to be accepted before the broken pipe is noticed, but the limit of 50
    // keeps a wrong result from looping for ever.
    for (int i = 0; i < 50 && result == SystemWriteOk; ++i)
        result = SystemWriteProcessInput(gone, data.data(), data.size(), 100, &written, &error);
    EXPECT_EQ(result, SystemWriteGone);
    SystemExitStatus status;
    EXPECT_TRUE(SystemWaitProcess(gone, 10, &status));
    SystemReleaseProcess(gone);

    // A child that does not read: the pipe holds what it takes, then takes nothing more.
    const auto start = std::chrono::steady_clock::now();
    SystemProcess* sleeper = SystemStartProcess({"sleep", "30"}, {}, &error);
    ASSERT_NE(sleeper, nullptr) << error;
    size_t total = 0;
    // A full pipe is not an error: the write still returns SystemWriteOk but reports 0 bytes
    // written, and that ends the loop. Partial writes before it are added up in total.
    do {
        ASSERT_EQ(SystemWriteProcessInput(sleeper, data.data(), data.size(), 100, &written, &error),
                  SystemWriteOk);
        total += written;
    } while (written > 0);
    size_t pending = 0;
    ASSERT_TRUE(SystemProcessInputPending(sleeper, &pending));
    // sleep never reads its input, so all that was accepted must still be waiting in the pipe.
    EXPECT_EQ(pending, total);
    EXPECT_FALSE(SystemProcessEnded(sleeper));
    SystemStopProcess(sleeper, false);
    ASSERT_TRUE(SystemWaitProcess(sleeper, 10, &status));
    EXPECT_EQ(status.kind, SystemExitSignal);
    EXPECT_EQ(status.value, SIGTERM);
    SystemStopProcess(sleeper, true);  // once reaped, nothing is signalled
    SystemReleaseProcess(sleeper);
    // The child would sleep for 30 s, so finishing within 10 s shows that it was stopped and not
    // waited out.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
}

// Stopping a child stops what it started too: a shell's command that held a pipe this process
// shares (as ctest's output pipe is shared) would otherwise hold it open for 30 s.
TEST(SystemProcess, StoppingAChildStopsWhatItStarted) {
    for (bool forcibly : {false, true}) {
        SCOPED_TRACE(forcibly ? "forcibly" : "asked to end");
        int held[2];
        // Both the shell and its sleep inherit the write end, which makes the pipe a probe: the
        // read end reports end of file only when neither is left.
        ASSERT_EQ(pipe(held), 0);  // inherited by the child and by its sleep
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        // The ":" after sleep gives the shell something left to do. Without it many shells replace
        // themselves with their last command, and there would be no second process to test.
        SystemProcess* shell = SystemStartProcess({"sh", "-c", "sleep 30; :"}, {}, &error);
        // This process must drop its own write end, or the read below would never see the end of
        // the pipe.
        close(held[1]);
        ASSERT_NE(shell, nullptr) << error;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the sleep has started
        SystemStopProcess(shell, forcibly);
        SystemExitStatus status;
        EXPECT_TRUE(SystemWaitProcess(shell, 10, &status));
        SystemReleaseProcess(shell);
        char byte;
        // Blocks while any writer is left, so a surviving sleep would delay it by up to 30 s and
        // fail the time check below.
        EXPECT_EQ(read(held[0], &byte, 1), 0) << "the pipe's last writer is gone";
        close(held[0]);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    }
}

// The child's environment: defaults fill in names that are not set and leave those that are.
TEST(SystemProcess, EnvironmentDefaultsDoNotOverrideWhatIsSet) {
    const std::string out = TempPath("environment.txt");
    ::setenv("PLATFORM_TEST_SET", "mine", 1);
    SystemProcessOptions options;
    // One name is set in this process just above and one is expected to be unset, so the child
    // should print "mine" for the first and "default" for the second.
    options.environmentDefaults = {"PLATFORM_TEST_SET=default", "PLATFORM_TEST_UNSET=default"};
    std::string error;
    SystemProcess* child = SystemStartProcess(
        {"sh", "-c", "echo \"$PLATFORM_TEST_SET $PLATFORM_TEST_UNSET\" > '" + out + "'"}, options, &error);
    ASSERT_NE(child, nullptr) << error;
    SystemExitStatus status;
    ASSERT_TRUE(SystemWaitProcess(child, 10, &status));
    SystemReleaseProcess(child);
    EXPECT_EQ(ReadText(out), "mine default\n");
    std::remove(out.c_str());
}

// --- This process ------------------------------------------------------------------------------------

TEST(SystemProcess, InterruptionsAreRecordedNotFatal) {
    EXPECT_EQ(SystemInterruptionRequested(), SystemNotInterrupted);
    // Must come before the raises: by default either signal would end the test program.
    SystemCatchInterruptions();
    // raise returns only after the handler has run on this thread, so the request can be checked
    // at once without waiting.
    std::raise(SIGINT);
    EXPECT_EQ(SystemInterruptionRequested(), SystemInterrupted);
    EXPECT_STREQ(SystemInterruptionName(SystemInterrupted), "SIGINT");
    // Follows the shell's convention of 128 plus the signal number: SIGINT is 2, giving 130, and
    // SIGTERM is 15, giving 143.
    EXPECT_EQ(SystemInterruptionExitStatus(SystemInterrupted), 130);
    // Raised while the SIGINT is still on record: the later signal takes its place.
    std::raise(SIGTERM);
    EXPECT_EQ(SystemInterruptionRequested(), SystemTerminated);
    EXPECT_STREQ(SystemInterruptionName(SystemTerminated), "SIGTERM");
    EXPECT_EQ(SystemInterruptionExitStatus(SystemTerminated), 143);
}

}  // namespace

// The startup workers lower their own priority; the main thread, which draws the show afterwards,
// must keep its own.
TEST(SystemThreads, LoweringAWorkerLeavesTheOtherThreadsAlone) {
    // getpriority can return -1 as a genuine priority, so only errno, cleared beforehand, tells an
    // error from a value.
    errno = 0;
    const int before = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    // Lies outside the range of nice values (-20 to 19), so it cannot be mistaken for a reading.
    int workerNice = -100;
    std::thread worker([&workerNice] {
        SystemLowerThreadPriority();
        // Linux keeps a nice value for each thread, and getpriority accepts a thread id here. The
        // worker has to read its own before it ends, since the id is of no use afterwards.
        workerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    });
    // The join also makes the worker's write to workerNice visible here, so the plain int needs no
    // lock.
    worker.join();
    // 19 is the lowest priority a thread can have under the normal scheduler.
    EXPECT_EQ(workerNice, 19);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))), before);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);
}
