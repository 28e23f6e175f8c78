// Progress of long work on standard error, shown only when standard error is
// a terminal: one line rewritten in place and cleared when the work ends.
#pragma once

#include <cstdint>
#include <string>

namespace kel::app {

class Progress {
  public:
    // label is shown before the percentage; total is the amount of work.
    Progress(std::string label, uint64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(uint64_t done);
    // Shows 100% and clears the line, before the result is printed.
    void finish();
    // Clears the line (before a failure is reported); the destructor does too.
    void clear();

  private:
    std::string label_;
    uint64_t total_;
    int shown_ = -1; // the percentage on the line, -1 for none yet
    bool enabled_;
};

} // namespace kel::app
