// The input-script reader on any bytes, and the pads it gives at a few fields.
#include "app/input_script.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kel::app;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    InputScript script;
    std::string error;
    parse_input_script(text, "fuzz.inp", script, error);
    for (int64_t field : {int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{100}, INT64_MAX}) {
        ScriptPads pads = input_script_pads(script, field);
        for (const ScriptAnalogPad& pad : pads.analog)
            if (pad.mode > 1) std::abort();
    }
    // Every line covers its first and its last field, whatever else overlaps them.
    for (const ScriptLine& line : script.lines) {
        if (!script_buttons(script, line.start) || !script_buttons(script, line.last)) std::abort();
        input_script_pads(script, static_cast<int64_t>(line.last & INT64_MAX));
    }
    return 0;
}
