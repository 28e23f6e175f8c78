// A synthetic data track attached to the machine's file system, with the BIOS
// table and the game's port map filled: the set-up of tests that load files.
#pragma once

#include "cd/iso9660.h"
#include "fixtures/boot_disc.h"
#include "fixtures/temp_dir.h"
#include "port/registry.h"
#include "vtr/bios.h"
#include "vtr/flx.h"
#include "vtr/machine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kel::vtr::testing {

class AttachedDisc {
  public:
    AttachedDisc() = default;
    AttachedDisc(const AttachedDisc&) = delete;
    AttachedDisc& operator=(const AttachedDisc&) = delete;
    ~AttachedDisc() { detach(); }

    // Builds the data track from files and attaches it; maps the devices and
    // fills the BIOS table and the port map.
    void attach(Machine& m, const std::vector<fixtures::IsoFile>& files) {
        source_.emplace(fixtures::make_iso(dir_, files, fixtures::boot_ip_bin({})));
        std::string err;
        index_ = cd::Iso9660::open(*source_, err);
        ASSERT_TRUE(index_) << err;
        flx_index = &*index_;
        flx_source = &*source_;
        m.mapDevices();
        install_unported_bios_stubs(m);
        install_bios_table(m);
        register_ports(m);
    }
    void detach() {
        flx_index = nullptr;
        flx_source = nullptr;
    }

  private:
    fixtures::TempDir dir_;
    std::optional<fixtures::MemorySectors> source_;
    std::optional<cd::Iso9660> index_;
};

} // namespace kel::vtr::testing
