/*
 * Draws a progress line in place: update formats the counts and hands them to draw, which
 * overwrites the previous text after a carriage return. The lock covers the time, width and drawn
 * flag that update, draw and finish share, so draw must run with it held. finish ends the line and
 * resets the width and flag, and the destructor calls it too.
 */
#include "tools/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace tools {
namespace {

constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);

// Columns of the terminal on `out`, or 0 when it does not say.
size_t terminal_columns(std::FILE* out) {
    winsize size{};
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace

std::string byte_count(uint64_t bytes) {
    char text[32];
    if (bytes >= 1000 * 1000)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    else if (bytes >= 1000)
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1e3);
    else
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

ProgressLine::ProgressLine(std::FILE* out) : ProgressLine(out, ::isatty(::fileno(out)) == 1) {}

ProgressLine::ProgressLine(std::FILE* out, bool shown) : out_(out), shown_(shown) {}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::update(const char* unit, uint64_t done, uint64_t total, uint64_t bytes_in, uint64_t bytes_out) {
    if (!shown_) return;
    std::lock_guard<std::mutex> hold(lock_);
    const auto now = std::chrono::steady_clock::now();
    // The first drawing and a call with done at or past total skip the wait; an unfinished count
    // 40 ms after the last drawing returns here.
    if (drawn_ && done < total && now - last_ < REDRAW_INTERVAL) return;
    last_ = now;
    char ratio[16] = "";
    if (bytes_in > 0)
        std::snprintf(ratio, sizeof ratio, " (%.1f%%)", 100.0 * static_cast<double>(bytes_out) / static_cast<double>(bytes_in));
    draw(std::to_string(done) + "/" + std::to_string(total) + " " + unit + ", " + byte_count(bytes_in) + " in, " +
         byte_count(bytes_out) + " out" + ratio);
}

void ProgressLine::draw(const std::string& whole) {
    // Never as wide as the terminal: a line that wraps cannot be rewritten in place.
    std::string text = whole;
    if (const size_t columns = terminal_columns(out_); columns > 1 && text.size() > columns - 1) text.resize(columns - 1);
    // Spaces over what is left of a longer line before: no terminal control sequences.
    std::string line = "\r" + text;
    // After 40 characters, a text of 36 gets 4 spaces that wipe the old tail; width_ then becomes
    // 36, without the padding.
    if (text.size() < width_) line.append(width_ - text.size(), ' ');
    width_ = text.size();
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
    drawn_ = true;
}

void ProgressLine::finish() {
    std::lock_guard<std::mutex> hold(lock_);
    // Keeps a second call, or the destructor after finish, from printing another newline.
    if (!drawn_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    drawn_ = false;
    width_ = 0;
}

}  // namespace tools
