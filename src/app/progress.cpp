/*
 * Rewrites one percentage line on the terminal through update, which writes only when the whole
 * percent changes; clear wipes that line and switches the object off for good.
 */
#include "app/progress.h"

#include <cstdio>
#include <unistd.h>

namespace kel::app {

Progress::Progress(std::string label, uint64_t total)
    : label_(std::move(label)), total_(total), enabled_(::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
    clear();
}

void Progress::finish() {
    update(total_);
    clear();
}

void Progress::clear() {
    if (enabled_ && shown_ >= 0) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    enabled_ = false;
}

void Progress::update(uint64_t done) {
    if (!enabled_ || total_ == 0) return;
    // Work at or past the total counts as 100; 1 of 3 gives 33.
    const int percent = static_cast<int>(done >= total_ ? 100 : done * 100 / total_);
    if (percent == shown_) return;
    shown_ = percent;
    std::fprintf(stderr, "\r%s: %3d%%", label_.c_str(), percent);
    std::fflush(stderr);
}

} // namespace kel::app
