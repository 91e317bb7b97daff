/*
 * Builds short MIPS assembly programs from load and store instructions and hands them in lists to
 * ExpectAllAgree. Load programs fill registers from the data area, store programs change that
 * area, and both address it through $29. No program here sets qemuBody, so the interpreter and
 * qemu run the same text. Each program starts from StandardState, so none depends on what an
 * earlier one left behind.
 */
#include <string>
#include <vector>

#include "tests/machine/qemu/TestPrograms.h"

namespace {

// Register 29 holds the data area's address.
std::string At(int offset) { return std::to_string(offset) + "($29)"; }

// Every aligned offset of the 64-byte area, loaded into registers with
// different starting values.
TEST_F(QemuDifferential, AlignedLoadsExtendAsTheirWidthSays) {
    struct Width {
        const char* op;
        int bytes;
    };
    const Width widths[] = {{"lb", 1}, {"lbu", 1}, {"lh", 2}, {"lhu", 2}, {"lw", 4}, {"lwu", 4}, {"ld", 8}};
    std::vector<Program> programs;
    for (const Width& w : widths) {
        Program p;
        p.name = w.op;
        int offset = 0;
        for (int k : SourceRegisters()) {
            p.body += std::string("    ") + w.op + " " + Reg(k) + ", " + At(offset) + "\n";
            // The wrap keeps each access aligned, since every width divides the 64 bytes: ld uses
            // 0, 8, up to 56, then 0 again.
            offset = (offset + w.bytes) % kDataBytes;
        }
        p.initial = StandardState();
        // Values with the sign bit set at every width.
        for (uint32_t i = 0; i < kDataBytes; i += 3) p.initial.data[i] |= 0x80;
        programs.push_back(p);
    }
    ExpectAllAgree(programs);
}

// Checks both the bytes a store writes and the bytes it must leave alone, for several register
// values per slot.
TEST_F(QemuDifferential, AlignedStoresWriteTheLowPartOfTheRegister) {
    struct Width {
        const char* op;
        int bytes;
    };
    const Width widths[] = {{"sb", 1}, {"sh", 2}, {"sw", 4}, {"sd", 8}};
    std::vector<Program> programs;
    for (const Width& w : widths) {
        for (int first : {3, 6, 8, 9}) {
            Program p;
            p.name = std::string(w.op) + " from " + Reg(first);
            int offset = 0;
            // The bound k < 29 ends the run before the base register. For sd the area runs out
            // first: starting at $8, registers $8 to $11 go to offsets 0, 16, 32 and 48.
            for (int k = first; offset + w.bytes <= static_cast<int>(kDataBytes) && k < 29; ++k) {
                p.body += std::string("    ") + w.op + " " + Reg(k) + ", " + At(offset) + "\n";
                // Skipping one width after each store leaves untouched bytes between them, so a
                // store that writes too much shows up in the data area.
                offset += w.bytes * 2;
            }
            p.initial = StandardState();
            programs.push_back(p);
        }
    }
    ExpectAllAgree(programs);
}

// LWL, LWR, LDL and LDR at every offset into every register value, and
// the usual pairs that assemble a misaligned word or doubleword.
TEST_F(QemuDifferential, UnalignedLoadsMergeAtEveryOffset) {
    std::vector<Program> programs;
    for (const char* op : {"lwl", "lwr", "ldl", "ldr"}) {
        for (int offset = 0; offset < 16; ++offset) {
            Program p;
            p.name = std::string(op) + " offset " + std::to_string(offset);
            for (int k : SourceRegisters()) p.body += std::string("    ") + op + " " + Reg(k) + ", " + At(offset) + "\n";
            p.initial = StandardState();
            programs.push_back(p);
        }
    }
    for (int offset = 0; offset < 8; ++offset) {
        Program p;
        p.name = "lwl/lwr and ldl/ldr pairs at " + std::to_string(offset);
        // In big-endian order the left load takes the first byte's address and the right load the
        // last. At offset 1, lwl takes bytes 1 to 3 and lwr at 4 takes byte 4. The $4 pair runs in
        // the opposite order.
        p.body = "    lwl $2, " + At(offset) + "\n    lwr $2, " + At(offset + 3) + "\n" +
                 "    ldl $3, " + At(offset) + "\n    ldr $3, " + At(offset + 7) + "\n" +
                 "    lwr $4, " + At(offset + 3) + "\n    lwl $4, " + At(offset) + "\n";
        p.initial = StandardState();
        programs.push_back(p);
    }
    ExpectAllAgree(programs);
}

TEST_F(QemuDifferential, UnalignedStoresMergeAtEveryOffset) {
    std::vector<Program> programs;
    for (const char* op : {"swl", "swr", "sdl", "sdr"}) {
        for (int offset = 0; offset < 16; ++offset) {
            for (int source : {8, 9, 3}) {
                Program p;
                p.name = std::string(op) + " offset " + std::to_string(offset) + " from " + Reg(source);
                // With a single store per program, any difference from the initial data comes from
                // that store alone.
                p.body = std::string("    ") + op + " " + Reg(source) + ", " + At(offset) + "\n";
                p.initial = StandardState();
                programs.push_back(p);
            }
        }
    }
    for (int offset = 0; offset < 8; ++offset) {
        Program p;
        p.name = "swl/swr and sdl/sdr pairs at " + std::to_string(offset);
        // The doubleword pair sits 16 bytes further on, so the two never overlap: the word pair
        // ends at byte 10 at most, and the other starts at 16 or later.
        p.body = "    swl $8, " + At(offset) + "\n    swr $8, " + At(offset + 3) + "\n" +
                 "    sdl $9, " + At(offset + 16) + "\n    sdr $9, " + At(offset + 23) + "\n";
        p.initial = StandardState();
        programs.push_back(p);
    }
    ExpectAllAgree(programs);
}

// SC's result replaces the whole register: a store from a register with
// its high word set leaves exactly 1.
TEST_F(QemuDifferential, LoadLinkedAndStoreConditionalPair) {
    Program p;
    p.name = "ll/sc";
    // The final lw reads the word back into $3, because sc has already replaced the sum in $2 with
    // its result.
    p.body = "    ll $2, 8($29)\n    daddiu $2, $2, 5\n    sc $2, 8($29)\n    lw $3, 8($29)\n";
    p.initial = StandardState();
    Program negative = p;
    negative.name = "ll/sc of a register with its high word set";
    negative.body = "    ll $2, 8($29)\n    sc $5, 8($29)\n    lw $3, 8($29)\n";
    ExpectAllAgree({p, negative});
}

}  // namespace
