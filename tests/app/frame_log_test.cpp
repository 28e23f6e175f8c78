// The frame log's text and file: header and row columns, signs, and the
// flush on destruction.
#include "app/frame_log.h"

#include "fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kel::app {
namespace {

// Counts the commas and adds one, so even an empty line gives 1. Quoted fields are not considered,
// which is enough for rows of plain numbers.
size_t columns(const std::string& line) {
    return static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

// Binary mode keeps the line endings as they are on disk, so a carriage return would survive for
// the check in the file test.
std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FrameLogText, HeaderAndRowsHaveFourteenOrNineteenColumns) {
    FrameLogRow row;
    row.field = 7;
    row.start_ns = 100;
    row.late_ns = -250; // differences of two times may be negative
    row.resync = true;
    row.missed = 1;
    row.presents = 1;
    EXPECT_EQ(columns(frame_log_header(false)), 14u);
    EXPECT_EQ(columns(frame_log_header(true)), 19u);
    // Fields left unset print as 0, and a true bool such as resync prints as 1.
    EXPECT_EQ(frame_log_row_text(row, false), "7,100,0,0,0,0,0,-250,0,1,0,0,1,1");
    row.lock = 4;
    row.phase = 0.25;
    row.span = 1.5;
    row.restart = true;
    row.audio_q = 3;
    // The first fourteen columns stay as they were and five follow; 0.25 and 1.5 are printed with
    // four decimals as 0.2500 and 1.5000.
    EXPECT_EQ(frame_log_row_text(row, true),
              "7,100,0,0,0,0,0,-250,0,1,0,0,1,1,4,0.2500,1.5000,1,3");
    EXPECT_EQ(frame_log_header(true).substr(frame_log_header(false).size()),
              ",lock,phase,span,restart,audio_q");
}

TEST(FrameLogFile, FiftyNineRowsAreAllInTheFileOnceTheLogIsGone) {
    fixtures::TempDir dir;
    const auto path = (dir / "frames.csv").string();
    std::string error;
    auto log = open_frame_log(path, error, false);
    ASSERT_TRUE(log) << error;
    // The header is on disk at once.
    EXPECT_EQ(read_text(path), frame_log_header(false) + "\n");
    for (uint64_t f = 1; f <= 59; ++f) {
        FrameLogRow row;
        row.field = f;
        log->writeRow(row);
    }
    // Rows may still be buffered while the log lives, so it has to be destroyed before the file is
    // read back.
    log.reset();
    std::istringstream lines(read_text(path));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(columns(line), 14u) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos);
        ++count;
    }
    // One header line and 59 rows make 60.
    EXPECT_EQ(count, 60);
}

TEST(FrameLogFile, AFileThatCannotBeCreatedIsReported) {
    fixtures::TempDir dir;
    const auto path = (dir / "missing" / "frames.csv").string();
    std::string error;
    // The parent folder is missing and is not made, so the result is empty and the error names the
    // path.
    EXPECT_FALSE(open_frame_log(path, error, true));
    EXPECT_EQ(error, "cannot create the frame log " + path);
}

} // namespace
} // namespace kel::app
