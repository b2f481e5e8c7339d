// Frames written to PNG files by a worker thread, so that compressing one frame overlaps with
// stepping and drawing the next. Files are written one at a time in the order they were queued,
// with the bytes WriteRgbPng gives, and each file's shown name goes to stdout once it is written.
//
// One run at a time, from one thread: StartFrameFiles, then per frame FrameFileBuffer (fill it)
// and QueueFrameFile, then FinishFrameFiles.
#pragma once

#include <cstddef>
#include <string>

// Buffers for frames of width x height RGBA. False when they cannot be allocated.
bool StartFrameFiles(int width, int height);
// A buffer for the next frame (width * height * 4 bytes, top row first); waits while every
// buffer is queued.
unsigned char* FrameFileBuffer();
// Queues the buffer FrameFileBuffer returned, to be written to path; shownPath is the name printed.
void QueueFrameFile(const std::string& path, const std::string& shownPath);
// Whether a write has failed; frames queued after a failure are dropped.
bool FrameFileFailed();

struct FrameFilesResult {
    size_t written = 0;   // files written in full
    long long bytes = 0;  // their size together
    bool failed = false;  // a write failed: failedShownPath and error say which and why
    std::string failedShownPath;
    int error = 0;  // errno of the failed write
};
// Waits until every queued frame is written (or dropped after a failure) and stops the worker.
FrameFilesResult FinishFrameFiles();
