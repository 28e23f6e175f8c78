/*
 * Formats timing rows as comma-separated text and appends them to a log file. open_frame_log
 * creates the file, writes the header and hands the open handle to a FrameLog, which adds rows and
 * closes it at the end. The same beam_columns value goes to both, so header and rows have matching
 * columns.
 */
#include "app/frame_log.h"

#include "app/file_io.h"

#include <cinttypes>

namespace kel::app {

std::string frame_log_header(bool beam_columns) {
    // Names must keep the order of the values in frame_log_row_text: fourteen here, five more with
    // beam_columns.
    std::string text = "field,start_ns,game_ns,events_ns,present_ns,deadline_ns,wake_ns,late_ns,"
                       "interval_ns,resync,shown_ns,spin_ns,missed,presents";
    if (beam_columns) text += ",lock,phase,span,restart,audio_q";
    return text;
}

std::string frame_log_row_text(const FrameLogRow& r, bool beam_columns) {
    char buffer[512];
    int n = std::snprintf(buffer, sizeof buffer,
                          "%" PRIu64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64
                          ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%d,%" PRId64 ",%" PRId64 ",%d,%d",
                          r.field, r.start_ns, r.game_ns, r.events_ns, r.present_ns, r.deadline_ns,
                          r.wake_ns, r.late_ns, r.interval_ns, r.resync ? 1 : 0, r.shown_ns,
                          r.spin_ns, r.missed, r.presents);
    std::string text(buffer, static_cast<size_t>(n));
    if (beam_columns) {
        n = std::snprintf(buffer, sizeof buffer, ",%d,%.4f,%.4f,%d,%d", r.lock, r.phase, r.span,
                          r.restart ? 1 : 0, r.audio_q);
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// Needs an open file; open_frame_log builds a FrameLog only after fopen succeeded.
FrameLog::~FrameLog() {
    std::fflush(file_);
    std::fclose(file_);
}

void FrameLog::writeRow(const FrameLogRow& row) {
    std::string text = frame_log_row_text(row, beam_);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), file_);
    // Flushes on every 60th row, when the count goes from 59 to 60, sparing a system call per row.
    if (++unflushed_ > 59) {
        std::fflush(file_);
        unflushed_ = 0;
    }
}

std::unique_ptr<FrameLog> open_frame_log(const std::string& path, std::string& error,
                                         bool beam_columns) {
    // The log is written row by row in place; it never replaces a guarded file.
    if (!check_output_path(path, error)) return nullptr;
    // Empties an existing file at once, so the guard check has to come first.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot create the frame log " + path;
        return nullptr;
    }
    std::string header = frame_log_header(beam_columns) + "\n";
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    // Flushing now makes a full disk show up here instead of rows later.
    ok = std::fflush(file) == 0 && ok;
    if (!ok) {
        std::fclose(file);
        error = "cannot write the frame log " + path;
        return nullptr;
    }
    return std::make_unique<FrameLog>(file, beam_columns);
}

} // namespace kel::app
