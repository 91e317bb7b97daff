/*
 * Encodes MIPS instruction words and runs them one at a time on a machine prepared for the
 * interpreting core. The field packers build the words, and the named helpers wrap them with the
 * destination or source register first, as in assembler. Load places words in guest memory without
 * address translation, and Step executes from the current PROGRAM_COUNTER. Tests change registers
 * after construction and before stepping.
 */
#pragma once

// A machine with the interpreting core for the known-answer tests, and an
// encoder for the few instruction words they run.

#include <cstring>
#include <initializer_list>
#include <memory>

#include "machine/InterpreterCPU.h"
#include "tests/machine/CpuTestMachine.h"

namespace enc {

// The major opcode stays 0 (SPECIAL). Fields are not masked, so register numbers must be below 32.
// R(33, 4, 5, 6) is ADDU r6, r4, r5 = 0x00853021.
inline uint32_t R(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa = 0) {
    return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | funct;
}
// The mask keeps a negative immediate out of the upper fields: -1 becomes 0xFFFF.
inline uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, int32_t imm) {
    return (op << 26) | (rs << 21) | (rt << 16) | (static_cast<uint32_t>(imm) & 0xFFFF);
}
// Takes a byte address and drops its top four bits: 0x80001010 is encoded as 0x404.
inline uint32_t J(uint32_t op, uint32_t target) { return (op << 26) | ((target >> 2) & 0x03FFFFFF); }
inline uint32_t Cop(uint32_t cop, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t funct = 0) {
    return ((16 + cop) << 26) | (rs << 21) | (rt << 16) | (rd << 11) | funct;
}
// COP1 format operations: fmt 16 S, 17 D, 20 W, 21 L.
inline uint32_t Fpu(uint32_t fmt, uint32_t funct, uint32_t fd, uint32_t fs, uint32_t ft = 0) {
    // fmt takes the place of rs, and fd sits in the bits that hold sa in the R form.
    return (17u << 26) | (fmt << 21) | (ft << 16) | (fs << 11) | (fd << 6) | funct;
}

constexpr uint32_t NOP = 0;
inline uint32_t ORI(uint32_t rt, uint32_t rs, int32_t imm) { return I(13, rs, rt, imm); }
inline uint32_t ADDIU(uint32_t rt, uint32_t rs, int32_t imm) { return I(9, rs, rt, imm); }
inline uint32_t LW(uint32_t rt, uint32_t base, int32_t imm) { return I(35, base, rt, imm); }
inline uint32_t SW(uint32_t rt, uint32_t base, int32_t imm) { return I(43, base, rt, imm); }
// Offsets count instructions from the delay slot: 3 at 0x80001000 leads to 0x80001010, and -1 back
// to the branch itself.
inline uint32_t BEQ(uint32_t rs, uint32_t rt, int32_t offset) { return I(4, rs, rt, offset); }
inline uint32_t BNE(uint32_t rs, uint32_t rt, int32_t offset) { return I(5, rs, rt, offset); }
inline uint32_t BNEL(uint32_t rs, uint32_t rt, int32_t offset) { return I(21, rs, rt, offset); }
inline uint32_t BEQL(uint32_t rs, uint32_t rt, int32_t offset) { return I(20, rs, rt, offset); }
inline uint32_t SYSCALL() { return 12; }
inline uint32_t BREAK() { return 13; }
inline uint32_t MFC0(uint32_t rt, uint32_t rd) { return Cop(0, 0, rt, rd); }
inline uint32_t MTC0(uint32_t rt, uint32_t rd) { return Cop(0, 4, rt, rd); }
inline uint32_t ERET() { return Cop(0, 16, 0, 0, 24); }
inline uint32_t CTC1(uint32_t rt, uint32_t fs) { return Cop(1, 6, rt, fs); }
inline uint32_t CFC1(uint32_t rt, uint32_t fs) { return Cop(1, 2, rt, fs); }
inline uint32_t MTC1(uint32_t rt, uint32_t fs) { return Cop(1, 4, rt, fs); }
inline uint32_t MFC1(uint32_t rt, uint32_t fs) { return Cop(1, 0, rt, fs); }
inline uint32_t DMFC1(uint32_t rt, uint32_t fs) { return Cop(1, 1, rt, fs); }

}  // namespace enc

constexpr uint32_t kProgramAddress = 0x80001000;

struct InterpreterTestMachine : CpuTestMachine {
    // Borrowed from cpu.interpreterCpu, which owns the core.
    InterpreterCPU* interp;

    InterpreterTestMachine() {
        cpu.interpreterCpu = std::make_unique<InterpreterCPU>(&cpu);
        interp = cpu.interpreterCpu.get();
        // Replaces the whole register, so interrupts start disabled; a test that needs them must
        // set Status itself.
        cpu.CP0[STATUS_REGISTER] = STATUS_CU1 | STATUS_FR;
        // Follows the Status write because FR decides how the floating-point registers are laid
        // out.
        cpu.SetFpuLocations();
        // Far enough away that no event falls due unless a test asks.
        cpu.ArmTimer(ViTimer, 1000000);
        cpu.PROGRAM_COUNTER = kProgramAddress;
        cpu.NextInstruction = IN_SEQUENCE;
    }

    void Write(uint32_t address, uint32_t word) {
        // The mask drops the segment and the low two bits, so 0x80001002 writes at 0x1000. Nothing
        // checks the range: the address must lie inside N64MEM.
        std::memcpy(mem.N64MEM + (address & 0x1FFFFFFC), &word, 4);
    }
    uint32_t Read(uint32_t address) const {
        uint32_t word;
        std::memcpy(&word, mem.N64MEM + (address & 0x1FFFFFFC), 4);
        return word;
    }
    void Load(uint32_t address, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            Write(address, w);
            address += 4;
        }
    }
    void Step(int count = 1) {
        // A branch and its delay slot take two steps.
        for (int i = 0; i < count; ++i) interp->ExecuteOne();
    }
};
