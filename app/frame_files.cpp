// The frame-file worker: a small ring of frame buffers between the renderer and the PNG writer.
#include "app/frame_files.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/png_writer.h"

namespace {

// Two buffers keep the writer busy while the next frame is drawn; a third would only hold a
// frame longer, since the renderer waits for the writer as soon as it is the slower one.
constexpr int FrameFileBuffers = 2;

// Names the buffer by index, so the writer can mark it free again. The entry stays at the front of
// the queue while its file is written.
struct QueuedFrame {
    int buffer;
    std::string path;
    std::string shownPath;
};

// A buffer goes from free to filling, to the queue, and back to free. While the writer runs, lock
// guards bufferFree, filling, queue, finishing and result; width, height and the buffer pointers
// are set before it starts and read by it without the lock.
struct FrameFilesState {
    int width = 0;
    int height = 0;
    unsigned char* buffers[FrameFileBuffers] = {};
    bool bufferFree[FrameFileBuffers] = {};
    int filling = -1;  // the buffer FrameFileBuffer handed out, until it is queued
    std::deque<QueuedFrame> queue;
    bool finishing = false;
    FrameFilesResult result;
    std::mutex lock;
    std::condition_variable changed;
    std::thread writer;
};

FrameFilesState FrameFiles;

void WriteQueuedFrames() {
    std::unique_lock<std::mutex> guard(FrameFiles.lock);
    for (;;) {
        FrameFiles.changed.wait(guard, [] { return !FrameFiles.queue.empty() || FrameFiles.finishing; });
        // The queue is empty here only when finishing is set, so frames already queued are dealt
        // with before the thread ends.
        if (FrameFiles.queue.empty()) return;
        QueuedFrame frame = FrameFiles.queue.front();
        const bool failedBefore = FrameFiles.result.failed;
        // Writing happens without the lock, so the renderer can take and queue the other buffer
        // meanwhile. This one stays marked as taken until the write is over.
        guard.unlock();
        bool written = false;
        int error = 0;
        long long bytes = 0;
        if (!failedBefore) {
            written = WriteRgbPng(frame.path.c_str(), FrameFiles.buffers[frame.buffer], FrameFiles.width,
                                  FrameFiles.height);
            // Copied at once, since the calls below may change errno.
            error = errno;
            if (written) {
                std::error_code sizeError;
                const auto size = std::filesystem::file_size(frame.path, sizeError);
                bytes = sizeError ? 0 : static_cast<long long>(size);
                std::printf("%s\n", frame.shownPath.c_str());
                std::fflush(stdout);
            }
        }
        guard.lock();
        FrameFiles.queue.pop_front();
        FrameFiles.bufferFree[frame.buffer] = true;
        if (written) {
            ++FrameFiles.result.written;
            FrameFiles.result.bytes += bytes;
        } else if (!failedBefore) {
            // The first failure alone is recorded; later frames find failedBefore set, skip the
            // write and just give their buffers back, so FrameFileBuffer does not wait forever.
            FrameFiles.result.failed = true;
            FrameFiles.result.failedShownPath = frame.shownPath;
            FrameFiles.result.error = error;
        }
        FrameFiles.changed.notify_all();
    }
}

// free accepts null, so this also works when StartFrameFiles got just one of the two buffers.
void ReleaseBuffers() {
    for (unsigned char*& buffer : FrameFiles.buffers) {
        std::free(buffer);
        buffer = nullptr;
    }
}

}  // namespace

bool StartFrameFiles(int width, int height) {
    FrameFiles.width = width;
    FrameFiles.height = height;
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    for (int i = 0; i < FrameFileBuffers; ++i) {
        FrameFiles.buffers[i] = static_cast<unsigned char*>(std::malloc(size));
        if (!FrameFiles.buffers[i]) {
            ReleaseBuffers();
            return false;
        }
        FrameFiles.bufferFree[i] = true;
    }
    FrameFiles.filling = -1;
    FrameFiles.queue.clear();
    FrameFiles.finishing = false;
    FrameFiles.result = FrameFilesResult();
    // Started last, because the thread reads the state set above. An earlier run must have been
    // finished: assigning to a std::thread that is still joinable ends the program.
    FrameFiles.writer = std::thread(WriteQueuedFrames);
    return true;
}

unsigned char* FrameFileBuffer() {
    std::unique_lock<std::mutex> guard(FrameFiles.lock);
    // Asking twice without queueing in between returns the same buffer.
    if (FrameFiles.filling < 0) {
        FrameFiles.changed.wait(guard, [] {
            for (bool free : FrameFiles.bufferFree)
                if (free) return true;
            return false;
        });
        for (int i = 0; i < FrameFileBuffers; ++i) {
            if (FrameFiles.bufferFree[i]) {
                FrameFiles.bufferFree[i] = false;
                FrameFiles.filling = i;
                break;
            }
        }
    }
    return FrameFiles.buffers[FrameFiles.filling];
}

void QueueFrameFile(const std::string& path, const std::string& shownPath) {
    std::lock_guard<std::mutex> guard(FrameFiles.lock);
    if (FrameFiles.filling < 0) return;
    FrameFiles.queue.push_back({FrameFiles.filling, path, shownPath});
    FrameFiles.filling = -1;
    FrameFiles.changed.notify_all();
}

bool FrameFileFailed() {
    std::lock_guard<std::mutex> guard(FrameFiles.lock);
    return FrameFiles.result.failed;
}

FrameFilesResult FinishFrameFiles() {
    {
        std::lock_guard<std::mutex> guard(FrameFiles.lock);
        FrameFiles.finishing = true;
        FrameFiles.changed.notify_all();
    }
    // Joined with the lock released, because the writer needs it to drain the queue. After the
    // join, result can be read without it.
    if (FrameFiles.writer.joinable()) FrameFiles.writer.join();
    ReleaseBuffers();
    return FrameFiles.result;
}
