// Register devices: blocks of big-endian register bytes mapped into the console's
// address map, reached by the memory bus when an access falls outside RAM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kel::vtr {

class Machine;

// A named block of register bytes. The plain device stores what is written and
// reads it back; a byte at or past the end reads 0 and takes no writes.
class Device {
  public:
    Device(std::string name, uint32_t size);
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // offset counts from the device's base; size is 1, 2 or 4.
    virtual uint32_t read(uint32_t offset, uint32_t size);
    virtual void write(uint32_t offset, uint32_t size, uint32_t value);

    std::string name;
    std::vector<uint8_t> regs;
};

// The system manager: answers every command at once; commands 6 and 7 switch
// the sound driver on and off.
class OrmaDevice : public Device {
  public:
    explicit OrmaDevice(Machine* machine);
    void write(uint32_t offset, uint32_t size, uint32_t value) override;

    Machine* machine;
};

// The system control unit: three DMA levels, started at once or at the V-blank
// events. Its status register always reads 0 (every transfer ends at once).
class MxuDevice : public Device {
  public:
    explicit MxuDevice(Machine* machine);
    uint32_t read(uint32_t offset, uint32_t size) override;
    void write(uint32_t offset, uint32_t size, uint32_t value) override;

    // Runs the enabled levels whose start factor is factor (0 V-blank-IN, 1 V-blank-OUT).
    void mxu_start_factor(uint32_t factor);
    void run_dma(uint32_t level);
    void mxu_transfer(uint32_t source, uint32_t destination, uint32_t count, bool readAdd,
                      uint32_t writeStep);

    Machine* machine;

  private:
    uint32_t reg32(uint32_t offset) const;
    // Set while a level runs: a transfer that stores into the MXU's own
    // registers does not start another level inside it.
    bool running = false;
};

} // namespace kel::vtr
