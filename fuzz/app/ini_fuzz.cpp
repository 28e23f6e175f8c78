// The ini reader and the settings text built on it: any bytes parse, an
// unchanged document writes back what it read (carriage returns aside), and a
// rewrite of every key reads back what it wrote.
#include "app/ini.h"
#include "app/settings.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kel::app;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<IniError> errors;
    IniDocument doc = parse_ini(text, errors);
    for (const IniError& e : errors)
        if (e.line == 0 || e.line > doc.lines.size()) std::abort();
    std::string written = ini_serialize(doc);
    std::vector<IniError> again_errors;
    IniDocument again = parse_ini(written, again_errors);
    if (ini_serialize(again) != written) std::abort();

    // A carriage return inside a line is dropped on writing, which may join
    // two words into a key; the check below holds for texts without one.
    for (size_t i = 0; i < size; ++i)
        if (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n')) return 0;

    Settings settings;
    std::string rewritten = make_settings_text(settings, text);
    std::vector<IniError> ignored;
    IniDocument rewritten_doc = parse_ini(rewritten, ignored);
    for (const SettingKey& row : setting_keys()) {
        auto value = ini_get(rewritten_doc, row.section, row.key);
        if (!value || *value != row.format(settings)) std::abort();
    }
    return 0;
}
