/*
 * Boots the disc on the one shared Machine, then prints the IP.BIN fields and the first program's
 * name, size and load address. The fields are read back from the machine's memory, so read_ip_text
 * gives their text only after boot_from_disc has succeeded; a boot error goes to report_fatal and
 * none of the lines are printed.
 */
#include "app/boot_command.h"

#include "app/entry.h"
#include "cd/chd_disc.h"
#include "cd/iso9660.h"
#include "cd/text_escape.h"
#include "vtr/boot.h"
#include "vtr/machine.h"

#include <cstdio>

namespace kel::app {

std::string read_ip_text(vtr::Machine& machine, uint32_t offset, uint32_t length) {
    std::string text;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t c = machine.read8(vtr::kIpBinAddress + offset + i);
        // Each byte yields exactly one character, so a control byte inside a field does not reach
        // the terminal and the text after it keeps its column.
        text.push_back(c >= 32 && c <= 126 ? static_cast<char>(c) : ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

int boot_report(cd::ChdDisc& disc, const cd::Iso9660& files) {
    vtr::Machine& machine = vtr::Machine::instance();
    machine.mapDevices();
    machine.cd.toc = {}; // entries of tracks this disc lacks must not survive
    cd::build_toc(machine.cd.toc, disc);
    vtr::BootInfo info;
    std::string err;
    if (!vtr::boot_from_disc(machine, disc, files, info, err)) return report_fatal(err);

    auto field = [&](uint32_t offset, uint32_t length) {
        return read_ip_text(machine, offset, length);
    };
    std::printf("hardware:   %s\n", field(0, 16).c_str());
    std::printf("maker:      %s\n", field(16, 16).c_str());
    std::printf("product:    %s  version %s  date %s\n", field(32, 10).c_str(),
                field(42, 6).c_str(), field(48, 8).c_str());
    std::printf("areas:      %s\n", field(64, 10).c_str());
    std::printf("title:      %s\n", field(96, 112).c_str());
    std::printf("IP.BIN:     %u bytes at 0x06002000\n", info.ipSize);
    std::printf("first file: %s, %u bytes, loaded at 0x%08X (its entry point)\n",
                cd::escaped_text(info.firstProgram).c_str(), info.firstProgramSize,
                info.firstReadAddress);
    return 0;
}

} // namespace kel::app
