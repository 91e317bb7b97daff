// Interpreter throughput in guest instructions per second ("items" in the
// report). Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only
// for the medians.

#include <benchmark/benchmark.h>

#include <cstring>
#include <initializer_list>
#include <memory>

#include "machine/CPU.h"
#include "machine/InterpreterCPU.h"
#include "machine/Memory.h"
#include "player/UsfPlayer.h"

namespace {

constexpr uint32_t kLoop = 0x80001000;
constexpr uint32_t kData = 0x80100000;
constexpr int kInstructionsPerRun = 1000000;

uint32_t R(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa = 0) {
    return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | funct;
}
uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, int32_t imm) {
    return (op << 26) | (rs << 21) | (rt << 16) | (static_cast<uint32_t>(imm) & 0xFFFF);
}
uint32_t F(uint32_t fmt, uint32_t funct, uint32_t fd, uint32_t fs, uint32_t ft = 0) {
    return (17u << 26) | (fmt << 21) | (ft << 16) | (fs << 11) | (fd << 6) | funct;
}

struct Machine {
    Memory mem{false};
    UsfPlayer player;
    CPU cpu{&player, &mem};

    explicit Machine(std::initializer_list<uint32_t> loop) {
        mem.Cpu = &cpu;
        mem.RebuildMaps();
        cpu.ResetRegisters();
        cpu.interpreterCpu = std::make_unique<InterpreterCPU>(&cpu);
        cpu.CP0[STATUS_REGISTER] = STATUS_CU1 | STATUS_FR;
        cpu.SetFpuLocations();
        // The VI event keeps firing as in a running game.
        cpu.ArmTimer(ViTimer, 5000);
        uint32_t at = kLoop & 0x1FFFFFFF;
        for (uint32_t word : loop) {
            std::memcpy(mem.N64MEM + at, &word, 4);
            at += 4;
        }
        cpu.PROGRAM_COUNTER = kLoop;
        cpu.NextInstruction = IN_SEQUENCE;
        cpu.interpreterCpu->PrepareHostFpu();
    }

    void Run(benchmark::State& state) {
        InterpreterCPU& core = *cpu.interpreterCpu;
        for (auto _ : state) {
            cpu.GPR[5].UDW = 0x7FFFFFF0;  // the loop counter never runs out
            for (int i = 0; i < kInstructionsPerRun; ++i) {
                core.ExecuteOne();
            }
        }
        state.SetItemsProcessed(state.iterations() * kInstructionsPerRun);
    }
};

// Integer loop: loads, stores, arithmetic, shifts and a taken branch.
void IntegerLoop(benchmark::State& state) {
    Machine m({
        I(12, 5, 7, 0x3FC),    // andi  $7, $5, 0x3FC
        R(33, 6, 7, 8),        // addu  $8, $6, $7
        I(35, 8, 2, 0),        // lw    $2, 0($8)
        R(38, 3, 2, 3),        // xor   $3, $3, $2
        R(0, 0, 3, 9, 3),      // sll   $9, $3, 3
        R(33, 3, 9, 3),        // addu  $3, $3, $9
        I(43, 8, 3, 0x400),    // sw    $3, 0x400($8)
        I(36, 8, 10, 1),       // lbu   $10, 1($8)
        R(45, 3, 10, 3),       // daddu $3, $3, $10
        I(5, 5, 0, -10),       // bne   $5, $0, loop
        I(9, 5, 5, -4),        // addiu $5, $5, -4 (delay slot)
    });
    m.cpu.GPR[6].UDW = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kData)));
    m.Run(state);
}
BENCHMARK(IntegerLoop)->Unit(benchmark::kMillisecond);

// FPU loop: double and single arithmetic, a conversion and a compare.
void FpuLoop(benchmark::State& state) {
    constexpr uint32_t S = 16, D = 17;
    Machine m({
        F(D, 0, 0, 0, 2),      // add.d   $f0, $f0, $f2
        F(D, 2, 4, 0, 6),      // mul.d   $f4, $f0, $f6
        F(D, 1, 8, 4, 0),      // sub.d   $f8, $f4, $f0
        F(D, 3, 10, 8, 6),     // div.d   $f10, $f8, $f6
        F(S, 0, 12, 12, 14),   // add.s   $f12, $f12, $f14
        F(S, 2, 16, 12, 14),   // mul.s   $f16, $f12, $f14
        F(S, 33, 18, 16),      // cvt.d.s $f18, $f16
        F(D, 60, 0, 18, 10),   // c.lt.d  $f18, $f10
        F(D, 4, 20, 6),        // sqrt.d  $f20, $f6
        I(5, 5, 0, -10),       // bne     $5, $0, loop
        I(9, 5, 5, -1),        // addiu   $5, $5, -1 (delay slot)
    });
    m.cpu.FPR[0].D = 1.0;
    m.cpu.FPR[2].D = 0.5;
    m.cpu.FPR[6].D = 1.0000001;
    const float one = 1.0f, step = 0.25f;
    std::memcpy(&m.cpu.FPR[12].UW[0], &one, 4);
    std::memcpy(&m.cpu.FPR[14].UW[0], &step, 4);
    m.Run(state);
}
BENCHMARK(FpuLoop)->Unit(benchmark::kMillisecond);

}  // namespace
