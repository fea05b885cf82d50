// One line on a terminal that shows how far a long job has come: items done, bytes
// read and written, and their ratio so far. Rewritten in place (carriage return) at
// most a few times a second and ended with a newline; on anything but a terminal it
// prints nothing at all, so logs and pipes see only the job's own output.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace tools {

class ProgressLine {
public:
    // Shows on `out` when it is a terminal (standard error, as a rule).
    explicit ProgressLine(std::FILE* out);
    // Shows on `out` when `shown`: for tests and callers that decide for themselves.
    ProgressLine(std::FILE* out, bool shown);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool shown() const { return shown_; }

    // The state so far: `done` of `total` `unit` ("files", "disks"). Safe to call from
    // several threads; shows the state when the last showing is old enough, or when the
    // job is complete.
    void update(const char* unit, uint64_t done, uint64_t total, uint64_t bytes_in, uint64_t bytes_out);

    // Ends the line (once), so that what follows starts on a line of its own.
    void finish();

private:
    void draw(const std::string& text);

    std::FILE* out_;
    bool shown_;
    std::mutex lock_;
    std::chrono::steady_clock::time_point last_{};
    bool drawn_ = false;
    size_t width_ = 0;  // characters of the line last drawn
};

// "12.3 MB", "850 KB", "97 bytes".
std::string byte_count(uint64_t bytes);

}  // namespace tools
