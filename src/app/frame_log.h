// The frame log: an optional CSV file with one row a field that records where
// the host's time went (game, events, picture, waiting), for measuring pacing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kel::app {

// One field's timing; nanoseconds after the play runtime's time base.
struct FrameLogRow {
    uint64_t field = 0;
    int64_t start_ns = 0;
    int64_t game_ns = 0;
    int64_t events_ns = 0;
    int64_t present_ns = 0;
    int64_t deadline_ns = 0;
    int64_t wake_ns = 0;
    int64_t late_ns = 0;
    int64_t interval_ns = 0;
    bool resync = false;
    int64_t shown_ns = 0;
    int64_t spin_ns = 0;
    int32_t missed = 0;
    int32_t presents = 0;
    // The CRT beam's columns; 0 while the beam clock is not running.
    int32_t lock = 0;
    double phase = 0;
    double span = 0;
    bool restart = false;
    int32_t audio_q = 0;
};

// The header line without its line feed.
std::string frame_log_header(bool beam_columns);

// A row's text without the line feed.
std::string frame_log_row_text(const FrameLogRow& row, bool beam_columns);

class FrameLog {
  public:
    FrameLog(std::FILE* file, bool beam_columns) : file_(file), beam_(beam_columns) {}
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    // Buffers the row; the file is flushed after every 60th row. Write errors
    // are not checked: the log simply stops growing.
    void writeRow(const FrameLogRow& row);

  private:
    std::FILE* file_;
    bool beam_;
    int unflushed_ = 0;
};

// Creates (or empties) the file and writes the header. Null with one message
// in error on failure; a guarded file (the disc image, the save file, the
// settings file, the seed) is refused as it stands.
std::unique_ptr<FrameLog> open_frame_log(const std::string& path, std::string& error,
                                         bool beam_columns);

} // namespace kel::app
