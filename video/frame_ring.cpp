// The frame ring and the writer thread. The conversion to Y'CbCr (libswscale) is done on the way
// to the pipe, by the writer or by the caller when the ring is full.
#include "video/frame_ring.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "system/threads.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int RingSize = 3;

// A conversion context keeps state between the lines it filters, so each thread that converts
// has its own.
enum ConverterUser { WriterConverts, CallerConverts };

// Each queued frame is converted (when it needs it) and then written in order; the writer does
// that work, and the caller does it too when it would otherwise wait (TakeJob).
enum SlotState { SlotFree, SlotFilled, SlotConverting, SlotReady };

struct FrameRing {
    // Set while the ring starts, by the caller's thread.
    SystemProcess* encoder = nullptr;
    int width = 0, height = 0;
    size_t frameBytes = 0;
    int stallSeconds = 0;
    std::thread writer;
    // Made by the caller when the ring starts, freed after the writer has ended.
    SwsContext* converters[2] = {nullptr, nullptr};

    // Shared with the writer thread, under lock. The caller fills frames[(head + queued) %
    // RingSize] and raises queued; whoever writes frames[head] advances head and lowers queued.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<unsigned char> frames[RingSize];
    std::vector<unsigned char> converted[RingSize];  // each frame as Y'CbCr, when it is converted
    SlotState slotStates[RingSize] = {};
    bool headBusy = false;         // a thread is writing frames[head]
    int writerConverting = -1;     // the slot the writer is converting, or -1
    bool writerSidelined = false;  // the writer gets too little of a core: it takes no more work
    SystemThreadClock writerClock = {0, false};  // the writer's CPU time
    int head = 0;
    int queued = 0;
    bool closing = false;              // caller: no more frames
    bool dropping = false;             // caller: stop now
    EncoderFeed failure = EncoderFed;  // writer: why it stopped early
    std::string failureText;
    long long written = 0;  // frames taken in full
};

FrameRing Ring;

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// RGBA full range to planar Y'CbCr 4:2:0, BT.709 studio range, with the filter ffmpeg itself
// uses for the conversion (bicubic), so the pictures are the ones it would have made.
SwsContext* MakeConverter(int width, int height) {
    SwsContext* context = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P,
                                         SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (context == nullptr) return nullptr;
    sws_setColorspaceDetails(context, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    return context;
}

void ReleaseConverters() {
    for (SwsContext*& context : Ring.converters) {
        sws_freeContext(context);
        context = nullptr;
    }
    for (std::vector<unsigned char>& buffer : Ring.converted) buffer = {};
}

void ConvertSlot(int slot, ConverterUser user) {
    const int width = Ring.width, height = Ring.height;
    unsigned char* yuv = Ring.converted[slot].data();
    unsigned char* planes[3] = {yuv, yuv + size_t(width) * height, yuv + size_t(width) * height * 5 / 4};
    const int strides[3] = {width, width / 2, width / 2};
    const unsigned char* source[1] = {Ring.frames[slot].data()};
    const int sourceStride[1] = {width * 4};
    sws_scale(Ring.converters[user], source, sourceStride, 0, height, planes, strides);
}

bool Dropping() {
    std::lock_guard<std::mutex> hold(Ring.lock);
    return Ring.dropping;
}

struct Job {
    enum Kind { None, Convert, Write } kind = None;
    int slot = -1;
};

// Under lock: takes the next piece of work, the write of the first frame when it is ready and
// nobody writes it yet, otherwise the conversion of the oldest frame that waits for one.
Job TakeJob(ConverterUser user) {
    if (Ring.queued == 0 || Ring.failure != EncoderFed || Ring.dropping) return {};
    if (user == WriterConverts && Ring.writerSidelined) return {};
    if (Ring.slotStates[Ring.head] == SlotReady && !Ring.headBusy) {
        Ring.headBusy = true;
        return {Job::Write, Ring.head};
    }
    for (int k = 0; k < Ring.queued; ++k) {
        const int slot = (Ring.head + k) % RingSize;
        if (Ring.slotStates[slot] == SlotFilled) {
            Ring.slotStates[slot] = SlotConverting;
            if (user == WriterConverts) Ring.writerConverting = slot;
            return {Job::Convert, slot};
        }
    }
    return {};
}

// Does a job taken under hold with the lock released, and records its outcome under it again.
void RunJob(const Job& job, ConverterUser user, std::unique_lock<std::mutex>& hold) {
    hold.unlock();
    EncoderFeed fed = EncoderFed;
    std::string error;
    if (job.kind == Job::Convert) {
        ConvertSlot(job.slot, user);
    } else {
        const bool converted = Ring.converters[WriterConverts] != nullptr;
        fed = FeedEncoder(Ring.encoder,
                          converted ? Ring.converted[job.slot].data() : Ring.frames[job.slot].data(),
                          converted ? Ring.converted[job.slot].size() : Ring.frameBytes, Ring.stallSeconds,
                          Dropping, &error);
    }
    hold.lock();
    if (job.kind == Job::Convert) {
        Ring.slotStates[job.slot] = SlotReady;
        if (user == WriterConverts) Ring.writerConverting = -1;
    } else {
        Ring.headBusy = false;
        if (fed != EncoderFed) {
            if (Ring.failure == EncoderFed) {
                Ring.failure = fed;
                Ring.failureText = error;
            }
        } else if (!Ring.dropping) {
            Ring.slotStates[Ring.head] = SlotFree;
            Ring.head = (Ring.head + 1) % RingSize;
            --Ring.queued;
            ++Ring.written;
        }
    }
    Ring.changed.notify_all();
}

void WriterMain() {
    // The conversion and the copy can wait for a core that would otherwise be idle: in the middle
    // of a frame they would hold up a rasteriser thread, and with it the whole pass. When the ring
    // is full the caller does this work itself (HelpUntil).
    SystemIdleThreadPriority();
    std::unique_lock<std::mutex> hold(Ring.lock);
    Ring.writerClock = SystemCurrentThreadClock();
    for (;;) {
        Job job;
        Ring.changed.wait(hold, [&job] {
            job = TakeJob(WriterConverts);
            return job.kind != Job::None || Ring.dropping || Ring.failure != EncoderFed ||
                   (Ring.closing && Ring.queued == 0);
        });
        if (job.kind == Job::None) return;  // dropped, failed, or closing with nothing left
        RunJob(job, WriterConverts, hold);
    }
}

// Under hold: the caller does the writer's work until there is room for a frame (or, when
// closing, until every frame is written), and waits only while the writer holds the one job left.
// A writer that converts a frame this thread waits for but gets less than a quarter of a core
// meanwhile (a machine busy with other work leaves an idle-priority thread next to nothing) is
// given no more work: from then on this thread does all of it.
void HelpUntil(std::unique_lock<std::mutex>& hold, bool (*done)()) {
    while (!done() && Ring.failure == EncoderFed && !Ring.dropping) {
        Job job = TakeJob(CallerConverts);
        if (job.kind != Job::None) {
            RunJob(job, CallerConverts, hold);
        } else if (Ring.writerConverting < 0 || Ring.writerSidelined) {
            Ring.changed.wait(hold);
        } else {
            const double since = NowSeconds(), used = SystemThreadCpuSeconds(Ring.writerClock);
            if (Ring.changed.wait_for(hold, std::chrono::milliseconds(50)) == std::cv_status::timeout &&
                Ring.writerConverting >= 0 &&
                SystemThreadCpuSeconds(Ring.writerClock) - used < 0.25 * (NowSeconds() - since))
                Ring.writerSidelined = true;
        }
    }
}

bool RingEmpty() { return Ring.queued == 0; }
bool RingHasRoom() { return Ring.queued < RingSize; }

}  // namespace

bool StartFrameRing(SystemProcess* encoder, int width, int height, bool toYuv420, int stallSeconds,
                    std::string* error) {
    Ring.width = width;
    Ring.height = height;
    Ring.frameBytes = static_cast<size_t>(width) * height * 4;
    Ring.stallSeconds = stallSeconds;
    if (toYuv420) {
        for (SwsContext*& context : Ring.converters) context = MakeConverter(width, height);
        if (Ring.converters[WriterConverts] == nullptr || Ring.converters[CallerConverts] == nullptr) {
            ReleaseConverters();
            *error = "cannot set up the conversion of the frames to Y'CbCr";
            return false;
        }
        for (std::vector<unsigned char>& buffer : Ring.converted)
            buffer.assign(static_cast<size_t>(width) * height * 3 / 2, 0);
    }
    Ring.encoder = encoder;
    for (std::vector<unsigned char>& buffer : Ring.frames) buffer.assign(Ring.frameBytes, 0);
    Ring.head = 0;
    Ring.queued = 0;
    for (SlotState& state : Ring.slotStates) state = SlotFree;
    Ring.headBusy = false;
    Ring.writerConverting = -1;
    Ring.writerSidelined = false;
    Ring.writerClock = {0, false};
    Ring.closing = false;
    Ring.dropping = false;
    Ring.failure = EncoderFed;
    Ring.failureText.clear();
    Ring.written = 0;
    Ring.writer = std::thread(WriterMain);
    return true;
}

unsigned char* NextRingFrame() {
    std::unique_lock<std::mutex> hold(Ring.lock);
    // Rather than wait for the writer, which runs only on an idle core, this thread does its work.
    HelpUntil(hold, RingHasRoom);
    if (Ring.failure != EncoderFed || Ring.queued >= RingSize) return nullptr;
    return Ring.frames[(Ring.head + Ring.queued) % RingSize].data();
}

bool SubmitRingFrame() {
    {
        std::lock_guard<std::mutex> hold(Ring.lock);
        if (Ring.failure != EncoderFed || Ring.queued >= RingSize) return false;
        Ring.slotStates[(Ring.head + Ring.queued) % RingSize] =
            Ring.converters[WriterConverts] != nullptr ? SlotFilled : SlotReady;
        ++Ring.queued;
    }
    Ring.changed.notify_all();
    return true;
}

bool DrainFrameRing() {
    std::unique_lock<std::mutex> hold(Ring.lock);
    HelpUntil(hold, RingEmpty);
    return Ring.failure == EncoderFed && Ring.queued == 0;
}

EncoderFeed FrameRingFailure() {
    std::lock_guard<std::mutex> hold(Ring.lock);
    return Ring.failure;
}

FrameRingEnd StopFrameRing(bool drop) {
    {
        std::unique_lock<std::mutex> hold(Ring.lock);
        if (drop) Ring.dropping = true;
        Ring.closing = true;
        Ring.changed.notify_all();
        HelpUntil(hold, RingEmpty);
    }
    if (Ring.writer.joinable()) Ring.writer.join();
    ReleaseConverters();  // the writer has ended
    Ring.encoder = nullptr;
    std::lock_guard<std::mutex> hold(Ring.lock);
    return {Ring.failure, Ring.failureText, Ring.written, Ring.queued};
}

long long FrameRingWritten() {
    std::lock_guard<std::mutex> hold(Ring.lock);
    return Ring.written;
}
