/*
 * Turns failed calls, broken rules and collected validation errors into Error exceptions, and
 * builds the text that explains a lost device. The raise functions choose the sentence, the code
 * and the report, then throw; only the device-lost paths ask for a report with content. That
 * report is built once from the registered device and shared by later errors through a cache
 * guarded by one process-wide mutex. DebugSink works apart from this with its own lock: add stores
 * messages, check raises on stored errors, and take hands over what remains and starts a new
 * count.
 */
#include "rhi/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ostrel::rhi {

namespace {

// A function-local static is constructed on first use, so the lock also works for calls made
// during static initialization.
std::mutex& report_lock() {
    static std::mutex m;
    return m;
}
// Neither device pointer owns its object, so a device must be unregistered before it is destroyed.
// g_reportDevice records which device the cached g_report describes; report_lock guards all three
// variables.
const ReportSource* g_device = nullptr;
const ReportSource* g_reportDevice = nullptr;
std::shared_ptr<const std::string> g_report;

} // namespace

Error::Error(int32_t result_, const char* text, const char* file, int line, bool deviceLost_,
             uint64_t bytes_, std::shared_ptr<const std::string> report_)
    : result(result_), deviceLost(deviceLost_), bytes(bytes_), report(std::move(report_)) {
    // The text is copied into the exception's own array, so callers may pass a temporary string,
    // as RHI_RULE does. Null text or file prints as "?".
    std::snprintf(message, sizeof message, "%s failed: %s (%d) (%s:%d)", text ? text : "?",
                  result_name(result_), static_cast<int>(result_), file ? file : "?", line);
}

const char* result_name(int32_t r) {
    switch (r) {
    case 0: return "VK_SUCCESS";
    case 1: return "VK_NOT_READY";
    case 2: return "VK_TIMEOUT";
    case 3: return "VK_EVENT_SET";
    case 4: return "VK_EVENT_RESET";
    case 5: return "VK_INCOMPLETE";
    case -1: return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case -2: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case -3: return "VK_ERROR_INITIALIZATION_FAILED";
    case -4: return "VK_ERROR_DEVICE_LOST";
    case -5: return "VK_ERROR_MEMORY_MAP_FAILED";
    case -6: return "VK_ERROR_LAYER_NOT_PRESENT";
    case -7: return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case -8: return "VK_ERROR_FEATURE_NOT_PRESENT";
    case -9: return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case -10: return "VK_ERROR_TOO_MANY_OBJECTS";
    case -11: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    case -12: return "VK_ERROR_FRAGMENTED_POOL";
    case -13: return "VK_ERROR_UNKNOWN";
    case -1000069000: return "VK_ERROR_OUT_OF_POOL_MEMORY";
    case -1000072003: return "VK_ERROR_INVALID_EXTERNAL_HANDLE";
    case -1000161000: return "VK_ERROR_FRAGMENTATION";
    case -1000257000: return "VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS";
    case 1000297000: return "VK_PIPELINE_COMPILE_REQUIRED";
    case -1000000000: return "VK_ERROR_SURFACE_LOST_KHR";
    case -1000000001: return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
    case 1000001003: return "VK_SUBOPTIMAL_KHR";
    case -1000001004: return "VK_ERROR_OUT_OF_DATE_KHR";
    case -1000003001: return "VK_ERROR_INCOMPATIBLE_DISPLAY_KHR";
    case -1000011001: return "VK_ERROR_VALIDATION_FAILED_EXT";
    case -1000012000: return "VK_ERROR_INVALID_SHADER_NV";
    default: return "VK_RESULT_UNKNOWN";
    }
}

bool is_device_lost(int32_t r) {
    return r == kDeviceLost;
}

std::string format_text(size_t size, const char* fmt, ...) {
    std::string out(size, '\0');
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(out.data(), size, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the full text would have had, so it is capped at what fits
    // beside the terminator: a 500-character sentence with size 420 keeps 419. A formatting
    // failure gives an empty string, and the test on size stops 0 - 1 from wrapping.
    out.resize(n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), size ? size - 1 : 0));
    return out;
}

void throw_rhi_error(int32_t r, const char* text, const char* file, int line, bool lost,
                     std::shared_ptr<const std::string> report) {
    throw Error(r, text, file, line, lost, 0, std::move(report));
}

void raise_result(int32_t r, const char* callText, const char* file, int line) {
    if (is_device_lost(r)) throw_rhi_error(r, callText, file, line, true, device_lost_report(r));
    throw_rhi_error(r, callText, file, line, false, empty_report());
}

void raise_rule(const char* text, const char* file, int line) {
    throw_rhi_error(kRuleBroken, text, file, line, false, empty_report());
}

// Marks the error as a device loss whatever r is, unlike raise_result, which decides by the code.
void raise_wait_lost(int32_t r, const char* file, int line) {
    throw_rhi_error(r, "the wait for the GPU (the device was lost)", file, line, true,
                    device_lost_report(r));
}

void raise_out_of_memory(int32_t r, const char* what, uint64_t bytes, const char* file, int line) {
    // Other codes also arrive here and keep the plain "allocating" wording; the byte count is
    // stored in the error either way.
    const bool oom = r == kOutOfDeviceMemory || r == kOutOfHostMemory;
    std::string text = format_text(300, "%sallocating %s (%.1f MiB)", oom ? "out of memory " : "",
                                   what ? what : "?", static_cast<double>(bytes) / 1048576.0);
    throw Error(r, text.c_str(), file, line, false, bytes, empty_report());
}

std::shared_ptr<const std::string> empty_report() {
    return {};
}

void append_line(std::string& text, const char* fmt, ...) {
    char line[400];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    text += line;
    text += '\n';
}

// Words the cause for the device-lost report, adding a short explanation where result_name gives
// the bare name.
const char* removed_reason_name(int32_t r) {
    switch (r) {
    case kDeviceLost: return "VK_ERROR_DEVICE_LOST";
    case kOutOfDeviceMemory: return "VK_ERROR_OUT_OF_DEVICE_MEMORY (the memory ran out)";
    case kOutOfHostMemory: return "VK_ERROR_OUT_OF_HOST_MEMORY (the memory ran out)";
    case kRuleBroken: return "VK_ERROR_UNKNOWN (the driver failed)";
    case -3: return "VK_ERROR_INITIALIZATION_FAILED (the driver failed)";
    default: return "an unknown reason";
    }
}

void register_report_device(const ReportSource* device) {
    std::lock_guard<std::mutex> g(report_lock());
    g_device = device;
    // A report about an earlier device must not be attached to a loss of the new one.
    g_report.reset();
    g_reportDevice = nullptr;
}

// The cached text stays, so errors raised after the device is gone can still carry its report.
// Clearing g_reportDevice keeps a later device at the same address from being taken for this one.
void unregister_report_device(const ReportSource* device) {
    std::lock_guard<std::mutex> g(report_lock());
    if (g_device == device) g_device = nullptr;
    if (g_reportDevice == device) g_reportDevice = nullptr;
}

std::shared_ptr<const std::string> device_lost_report(int32_t r) {
    // Held while the device is queried, so it cannot be unregistered halfway; removedReason and
    // appendFaultReport must therefore not call a function that takes this lock.
    std::lock_guard<std::mutex> g(report_lock());
    // Repeated failures after one loss share the first report. With no device registered, whatever
    // report is cached is returned.
    if (g_report && (!g_device || g_reportDevice == g_device)) return g_report;
    std::string text;
    int32_t code = r;
    if (g_device) {
        int32_t reason = g_device->removedReason();
        // The device's own reason replaces the call's result only when it is a failure. If the
        // call returned -4 and the reason is -2, the report leads with -2 and adds a line for -4;
        // if the reason is 0, it names -4 alone.
        if (failed(reason)) code = reason;
    }
    append_line(text, "the device was lost: %s (%d)", removed_reason_name(code), code);
    if (r != code)
        append_line(text, "the failing call returned %s (%d)", removed_reason_name(r), r);
    if (g_device) {
        g_device->appendFaultReport(text);
        g_reportDevice = g_device;
    }
    g_report = std::make_shared<const std::string>(std::move(text));
    return g_report;
}

void DebugSink::add(bool isError, int32_t id, const char* description) {
    std::lock_guard<std::mutex> g(lock_);
    // Past the limit a single notice is stored, itself an error, so check reports the loss of
    // messages. discardNoted_ keeps it from repeating until take resets it.
    if (stored_ >= kMessageLimit) {
        if (!discardNoted_) {
            discardNoted_ = true;
            messages_.push_back({true, 0,
                                 "the debug layer's message limit was reached and messages were "
                                 "discarded"});
        }
        return;
    }
    ++stored_;
    DebugMessage m;
    m.isError = isError;
    m.id = id;
    m.text = format_text(4096, "%s %d: %s", isError ? "error" : "warning", id,
                         description ? description : "(no text)");
    messages_.push_back(std::move(m));
}

// Errors are removed before the raise, so the same ones are not raised twice, while warnings stay
// for take. With raise_ off nothing is removed and errors wait for take as well.
void DebugSink::check() {
    std::string first;
    long long count = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!raise_) return;
        for (const auto& m : messages_) {
            if (!m.isError) continue;
            // Copied because the message is dropped from the list below, before the sentence is
            // built outside the lock.
            if (count++ == 0) first = m.text;
        }
        if (count == 0) return;
        std::vector<DebugMessage> kept;
        for (auto& m : messages_)
            if (!m.isError) kept.push_back(std::move(m));
        messages_ = std::move(kept);
    }
    // Cutting the first message to 300 characters leaves room for the count and the wording within
    // 420.
    std::string text = format_text(420, "the debug layer: %lld error(s), the first is %.300s",
                                   count, first.c_str());
    throw_rhi_error(kDebugLayerErrors, text.c_str(), __FILE__, __LINE__, false, empty_report());
}

std::vector<DebugMessage> DebugSink::take() {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<DebugMessage> out = std::move(messages_);
    // A moved-from vector has an unspecified state, so it is cleared before reuse.
    messages_.clear();
    stored_ = 0;
    discardNoted_ = false;
    return out;
}

} // namespace ostrel::rhi
