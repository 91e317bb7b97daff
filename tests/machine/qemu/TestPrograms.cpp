/*
 * Supplies the starting state and register lists from which test programs are built, and checks
 * whole batches against qemu. ExpectAllAgree passes the programs to RunBoth and turns each failure
 * or difference into a test failure of its own, so one bad program does not hide the rest.
 */
#include "tests/machine/qemu/TestPrograms.h"

#include <random>

MachineState StandardState() {
    MachineState s;
    static const uint64_t kEdges[24] = {
        0,
        0x0000000000000000, 0x0000000000000001, 0xFFFFFFFFFFFFFFFF, 0x000000007FFFFFFF,
        0xFFFFFFFF80000000, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000, 0x123456789ABCDEF0,
        0xFEDCBA9876543210, 0x00000000FFFFFFFF, 0x0000000080000000, 0xFFFFFFFFFFFF8000,
        0x0000000000000002, 0xFFFFFFFFFFFFFFFE, 0x00000000000000FF, 0x0000000000000005,
        0xFFFFFFFFFFFFFFF9, 0x0000000100000000, 0x00000001FFFFFFFF, 0x0000000000000025,
        0x000000000000003F, 0xFFFFFFFFABCDEF01, 0x00000000C0000001,
    };
    for (int i = 0; i < 24; ++i) s.gpr[i] = kEdges[i];
    // The fixed seed makes runs repeatable. Values depend on draw order, so an added draw changes
    // those after it, including HI and LO.
    std::mt19937_64 random(4300);
    for (int i = 24; i < 32; ++i) s.gpr[i] = random();
    s.gpr[29] = kDataAddress;
    // Steps of 7 modulo 256 keep all 64 bytes distinct; index 35 gives 261, stored as 0x05.
    for (uint32_t i = 0; i < kDataBytes; ++i) s.data[i] = static_cast<uint8_t>(0x10 + i * 7);
    s.hi = random();
    s.lo = random();
    return s;
}

std::vector<int> SourceRegisters() {
    std::vector<int> regs;
    for (int r = 1; r < 32; ++r) {
        if (r != 29) regs.push_back(r);
    }
    return regs;
}

std::string Reg(int r) { return "$" + std::to_string(r); }
std::string FReg(int r) { return "$f" + std::to_string(r); }

void ExpectAllAgree(const std::vector<Program>& programs) {
    const std::vector<Outcome> outcomes = RunBoth(programs);
    ASSERT_EQ(outcomes.size(), programs.size());
    for (size_t i = 0; i < programs.size(); ++i) {
        const Outcome& o = outcomes[i];
        // A failed program may lack one of its final states, so it is not compared.
        if (!o.failure.empty()) {
            ADD_FAILURE() << programs[i].name << ": " << o.failure;
            continue;
        }
        const std::string differences = DescribeDifferences(programs[i], o.reference, o.interpreter);
        if (!differences.empty()) {
            ADD_FAILURE() << programs[i].name << " differs from qemu (expected = qemu):\n"
                          << differences << "program:\n" << programs[i].body;
        }
    }
}
