// The one exception type of the GPU interface, the helpers that raise it, the device-lost
// report and the sink that collects the validation layer's messages.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ostrel::rhi {

// Codes of the failures that are not a failing call (VkResult values).
constexpr int32_t kRuleBroken = -13; // VK_ERROR_UNKNOWN: a broken rule of the interface
constexpr int32_t kDebugLayerErrors = -1000011001; // VK_ERROR_VALIDATION_FAILED_EXT
constexpr int32_t kUnsupported = -8;               // VK_ERROR_FEATURE_NOT_PRESENT
constexpr int32_t kDeviceLost = -4;                // VK_ERROR_DEVICE_LOST
constexpr int32_t kOutOfHostMemory = -1;           // VK_ERROR_OUT_OF_HOST_MEMORY
constexpr int32_t kOutOfDeviceMemory = -2;         // VK_ERROR_OUT_OF_DEVICE_MEMORY

// Every failure inside the interface. message: "%s failed: %s (%d) (%s:%d)" with the text, the
// VkResult's name and value, the source file and line; cut to 511 characters.
struct Error : std::exception {
    int32_t result = 0;
    bool deviceLost = false;
    uint64_t bytes = 0;
    std::shared_ptr<const std::string> report;
    char message[512] = {};

    Error(int32_t result, const char* text, const char* file, int line, bool deviceLost,
          uint64_t bytes, std::shared_ptr<const std::string> report);
    const char* what() const noexcept override { return message; }
};

// The name of a VkResult ("VK_ERROR_DEVICE_LOST"); "VK_RESULT_UNKNOWN" for any other value.
const char* result_name(int32_t result);
bool is_device_lost(int32_t result);
// A failing result of a call below VK_SUCCESS; VK_SUCCESS and the positive status codes pass.
inline bool failed(int32_t result) {
    return result < 0;
}

[[noreturn]] void throw_rhi_error(int32_t result, const char* text, const char* file, int line,
                                  bool deviceLost, std::shared_ptr<const std::string> report);
// A failing Vulkan call: with a device-lost report when the result is VK_ERROR_DEVICE_LOST.
[[noreturn]] void raise_result(int32_t result, const char* callText, const char* file, int line);
// A broken rule: the sentence with kRuleBroken.
[[noreturn]] void raise_rule(const char* text, const char* file, int line);
[[noreturn]] void raise_wait_lost(int32_t result, const char* file, int line);
[[noreturn]] void raise_out_of_memory(int32_t result, const char* what, uint64_t bytes,
                                      const char* file, int line);
std::shared_ptr<const std::string> empty_report();

// printf-style helper for rule sentences, cut to the given size.
std::string format_text(size_t size, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

#define RHI_CHECK(call)                                                                            \
    do {                                                                                           \
        const int32_t rhi_result_ = static_cast<int32_t>(call);                                    \
        if (::ostrel::rhi::failed(rhi_result_))                                                    \
            ::ostrel::rhi::raise_result(rhi_result_, #call, __FILE__, __LINE__);                   \
    } while (0)
#define RHI_RULE(...)                                                                              \
    ::ostrel::rhi::raise_rule(::ostrel::rhi::format_text(420, __VA_ARGS__).c_str(), __FILE__,      \
                              __LINE__)

// The device a device-lost report asks for its removal reason and its fault data.
class ReportSource {
  public:
    virtual int32_t removedReason() const = 0;
    virtual void appendFaultReport(std::string& report) const = 0;

  protected:
    ~ReportSource() = default;
};

// Registers the device of device-lost reports (and drops the cached report); unregistering
// clears the registration only when it is that device.
void register_report_device(const ReportSource* device);
void unregister_report_device(const ReportSource* device);
// The report of a device loss, cached per registered device.
std::shared_ptr<const std::string> device_lost_report(int32_t result);
const char* removed_reason_name(int32_t result);
// Appends one line (cut to 399 characters) and a newline.
void append_line(std::string& text, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

struct DebugMessage {
    bool isError = false;
    int32_t id = 0;
    std::string text;
};

// Collects validation messages (from any thread the layer calls back on) and raises on errors.
class DebugSink {
  public:
    static constexpr size_t kMessageLimit = 100000;

    explicit DebugSink(bool enabled = false, bool raise = true)
        : enabled_(enabled), raise_(raise) {}
    bool enabled() const { return enabled_; }
    void enable() { enabled_ = true; }
    // One message of the layer: "error 123: text" or "warning 123: text".
    void add(bool isError, int32_t id, const char* description);
    // Raises kDebugLayerErrors with the first error when errors were collected (and removes
    // them), unless errors are quiet.
    void check();
    std::vector<DebugMessage> take();

  private:
    bool enabled_;
    bool raise_;
    std::mutex lock_;
    std::vector<DebugMessage> messages_;
    size_t stored_ = 0;
    bool discardNoted_ = false;
};

} // namespace ostrel::rhi
