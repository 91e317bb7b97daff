#pragma once

// The machine of the CPU tests with the RSP of a started machine, a ROM space
// as the loader sets it and accessors for the device tests.

#include <cstring>
#include <memory>

#include "rsp/RSP.h"
#include "tests/machine/CpuTestMachine.h"

struct DeviceMachine : CpuTestMachine {
    DeviceMachine() {
        mem.RomSpaceSize = kRomSpaceMax;
        cpu.rsp = std::make_unique<RSP>(&cpu);
        cpu.EventTimers.Timer = 1000000;  // a VI event far ahead
        cpu.EventTimers.TimerArmed[ViTimer] = 1;
        cpu.EventTimers.NextEventKind = ViTimer;
    }

    bool Write(uint32_t address, uint32_t value) { return mem.WriteDeviceWord(address, value); }
    uint32_t Read(uint32_t address) {
        uint32_t value = 0;
        EXPECT_TRUE(mem.ReadDeviceWord(address, value)) << std::hex << address;
        return value;
    }

    // Machine-order bytes and host-order words of RDRAM and SP memory.
    uint8_t& RdramByte(uint32_t address) { return mem.N64MEM[address ^ 3]; }
    uint32_t& RdramWord(uint32_t address) { return *reinterpret_cast<uint32_t*>(mem.N64MEM + address); }
    uint32_t& SpWord(uint32_t offset) { return *reinterpret_cast<uint32_t*>(mem.DMEM + offset); }
    void SetRomWord(uint32_t offset, uint32_t value) {
        std::memcpy(mem.RomPageForWriting(offset) + offset % kRomPageBytes, &value, sizeof(value));
    }
};
