#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/machine/interpreter/FloatBits.h"
#include "tests/machine/qemu/TestPrograms.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// Values at the edges of rounding and of the integer formats; both formats
// get them, as doubles in every register or as singles in the low words.
const double kValues[32] = {
    1.0, -1.0, 3.0, 0.1, -2.5, 2.5, 3.5, -3.5,
    2.7, -2.7, 0.5, -0.5, 1e308, -1e300, 4.9e-324, 2.2250738585072014e-308,
    0.0, -0.0, kInf, -kInf, 1e10, -1e10, 2147483647.5, -2147483648.5,
    9.3e18, -9.3e18, 1.0000000000000002, 9.313225746154785e-10, 123456.789, 1.0 / 3.0, 7.0, 16777217.0,
};

MachineState DoubleState() {
    MachineState s = StandardState();
    for (int i = 0; i < 32; ++i) s.fpr[i] = DoubleBits(kValues[i]);
    return s;
}

MachineState SingleState() {
    MachineState s = StandardState();
    for (int i = 0; i < 32; ++i) s.fpr[i] = FloatBits(static_cast<float>(kValues[i]));
    return s;
}

struct Format {
    const char* suffix;
    MachineState (*state)();
    Program::NanCompare nans;
};
const Format kFormats[] = {
    {"d", DoubleState, Program::NanCompare::AsDouble},
    {"s", SingleState, Program::NanCompare::AsSingle},
};

Program FpuProgram(const std::string& name, const Format& format, uint32_t rounding) {
    Program p;
    p.name = name + " (rounding " + std::to_string(rounding) + ")";
    p.initial = format.state();
    p.initial.fcsr = rounding;
    p.nanCompare = format.nans;
    return p;
}

TEST_F(QemuDifferential, ArithmeticAgreesInEveryRoundingMode) {
    std::vector<Program> programs;
    for (const Format& format : kFormats) {
        for (const char* op : {"add", "sub", "mul", "div"}) {
            for (uint32_t rounding = 0; rounding < 4; ++rounding) {
                for (int a = 0; a < 32; ++a) {
                    Program p = FpuProgram(std::string(op) + "." + format.suffix + " fs=" + FReg(a), format, rounding);
                    for (int k = 0; k < 32; ++k) {
                        if (k != a) p.body += std::string("    ") + op + "." + format.suffix + " " + FReg(k) + ", " + FReg(a) + ", " + FReg(k) + "\n";
                    }
                    programs.push_back(p);
                }
            }
        }
    }
    ExpectAllAgree(programs);
}

TEST_F(QemuDifferential, UnaryOperationsAgree) {
    std::vector<Program> programs;
    for (const Format& format : kFormats) {
        for (const char* op : {"sqrt", "abs", "neg", "mov"}) {
            for (uint32_t rounding = 0; rounding < 4; ++rounding) {
                Program p = FpuProgram(std::string(op) + "." + format.suffix, format, rounding);
                for (int k = 0; k < 32; ++k) p.body += std::string("    ") + op + "." + format.suffix + " " + FReg(k) + ", " + FReg(k) + "\n";
                programs.push_back(p);
            }
        }
    }
    ExpectAllAgree(programs);
}

enum class Direction { Nearest, Zero, Up, Down };

// The integer a conversion rounds to, computed without the interpreter.
double Rounded(double value, Direction direction) {
    switch (direction) {
    case Direction::Nearest: return std::nearbyint(value);  // the test runs in the default mode
    case Direction::Zero: return std::trunc(value);
    case Direction::Up: return std::ceil(value);
    case Direction::Down: return std::floor(value);
    }
    return value;
}

bool OutOfRange(double value, Direction direction, int bits) {
    if (std::isnan(value)) return true;
    const double r = Rounded(value, direction);
    const double limit = std::ldexp(1.0, bits - 1);
    return r < -limit || r > limit - 1;
}

// For a NaN, an infinity or a value that rounds outside the integer format,
// qemu gives MIPS's largest integer; the r4300i core converts with the
// host's conversion, as the x87 does, and gives its "integer indefinite",
// the most negative integer. The expected state takes that value.
TEST_F(QemuDifferential, ConversionsToIntegersRoundAsTheirModeSays) {
    struct Conversion {
        const char* op;
        int bits;
        bool fixed;  // its own direction instead of FCSR's
        Direction direction;
    };
    const Conversion conversions[] = {
        {"cvt.w", 32, false, Direction::Nearest}, {"cvt.l", 64, false, Direction::Nearest},
        {"round.w", 32, true, Direction::Nearest}, {"trunc.w", 32, true, Direction::Zero},
        {"ceil.w", 32, true, Direction::Up}, {"floor.w", 32, true, Direction::Down},
        {"trunc.l", 64, true, Direction::Zero}, {"ceil.l", 64, true, Direction::Up}, {"floor.l", 64, true, Direction::Down},
    };
    const Direction kFcsrDirections[4] = {Direction::Nearest, Direction::Zero, Direction::Up, Direction::Down};
    std::vector<Program> programs;
    for (const Format& format : kFormats) {
        for (const Conversion& c : conversions) {
            for (uint32_t rounding = 0; rounding < 4; ++rounding) {
                Program p = FpuProgram(std::string(c.op) + "." + format.suffix, format, rounding);
                for (int k = 0; k < 32; ++k) p.body += std::string("    ") + c.op + "." + format.suffix + " " + FReg(k) + ", " + FReg(k) + "\n";
                const bool single = format.suffix[0] == 's';
                const Direction direction = c.fixed ? c.direction : kFcsrDirections[rounding];
                const MachineState initial = p.initial;
                const int bits = c.bits;
                p.adjustReference = [initial, single, direction, bits](MachineState& reference) {
                    for (int k = 0; k < 32; ++k) {
                        float f;
                        const uint32_t low = static_cast<uint32_t>(initial.fpr[k]);
                        std::memcpy(&f, &low, 4);
                        double d;
                        std::memcpy(&d, &initial.fpr[k], 8);
                        if (!OutOfRange(single ? f : d, direction, bits)) continue;
                        reference.fpr[k] = bits == 32 ? (reference.fpr[k] & 0xFFFFFFFF00000000ull) | 0x80000000u
                                                      : 0x8000000000000000ull;
                    }
                };
                programs.push_back(p);
            }
        }
    }
    ExpectAllAgree(programs);
}

// Conversions between the formats in every rounding mode: W and L sources
// hold integers (some beyond what a single or a double holds exactly).
TEST_F(QemuDifferential, FormatConversionsAgreeInEveryRoundingMode) {
    const int64_t integers[8] = {0, 1, -1, 16777217, -16777217, 0x7FFFFFFF, INT64_MIN, 0x7FFFFFFFFFFFFC01};
    std::vector<Program> programs;
    for (uint32_t rounding = 0; rounding < 4; ++rounding) {
        for (const Format& format : kFormats) {
            const std::string from = format.suffix;
            const std::string to = from == "d" ? "s" : "d";
            Program p = FpuProgram("cvt." + to + "." + from, format, rounding);
            for (int k = 0; k < 32; ++k) p.body += "    cvt." + to + "." + from + " " + FReg(k) + ", " + FReg(k) + "\n";
            programs.push_back(p);
        }
        for (const char* from : {"w", "l"}) {
            for (const char* to : {"s", "d"}) {
                Program p = FpuProgram(std::string("cvt.") + to + "." + from, kFormats[0], rounding);
                for (int k = 0; k < 32; ++k) {
                    // Wrapping products: more bit patterns from the same edges.
                    const uint64_t value = static_cast<uint64_t>(integers[k % 8]) * static_cast<uint64_t>(k < 8 ? 1 : k < 16 ? 3 : k < 24 ? -5 : 7);
                    p.initial.fpr[k] = from[0] == 'w' ? (value & 0xFFFFFFFF) : value;
                    p.body += std::string("    cvt.") + to + "." + from + " " + FReg(k) + ", " + FReg(k) + "\n";
                }
                programs.push_back(p);
            }
        }
    }
    ExpectAllAgree(programs);
}

// Every condition of C.cond on pairs of ordinary values, equal values,
// zeros of both signs, infinities and NaNs: bit i of $2 is C after pair i.
TEST_F(QemuDifferential, CompareConditionsAgreeIncludingNaN) {
    const char* const conditions[16] = {"f", "un", "eq", "ueq", "olt", "ult", "ole", "ule",
                                        "sf", "ngle", "seq", "ngl", "lt", "nge", "le", "ngt"};
    const int operands[] = {0, 1, 2, 16, 17, 18, 19, 31};
    std::vector<Program> programs;
    for (const Format& format : kFormats) {
        for (const char* cond : conditions) {
            Program p = FpuProgram(std::string("c.") + cond + "." + format.suffix, format, 0);
            // A NaN in register 31 (quiet on the host; NaN-ness is all the
            // comparison looks at).
            p.initial.fpr[31] = format.suffix[0] == 'd' ? 0x7FF8000000000000ull : 0x7FC00000u;
            p.body = "    move $2, $0\n";
            for (int a : operands) {
                for (int b : operands) {
                    p.body += std::string("    c.") + cond + "." + format.suffix + " " + FReg(a) + ", " + FReg(b) + "\n" +
                              "    cfc1 $1, $31\n    srl $1, $1, 23\n    andi $1, $1, 1\n    dsll $2, $2, 1\n    or $2, $2, $1\n";
                }
            }
            programs.push_back(p);
        }
    }
    ExpectAllAgree(programs);
}

// BC1F, BC1T and their likely forms on both values of the condition; each
// register shows whether the branch was taken and whether its delay slot ran.
TEST_F(QemuDifferential, ConditionBranchesAndTheirLikelyForms) {
    std::vector<Program> programs;
    for (const char* compare : {"c.eq.d $f0, $f0", "c.eq.d $f0, $f1"}) {
        Program p = FpuProgram(std::string("bc1 after ") + compare, kFormats[0], 0);
        p.body = std::string("    ") + compare + "\n";
        int k = 2;
        for (const char* op : {"bc1f", "bc1t", "bc1fl", "bc1tl"}) {
            p.body += std::string("    ") + op + " 1f\n    daddiu " + Reg(k) + ", " + Reg(k) + ", 3\n    xori " + Reg(k) +
                      ", " + Reg(k) + ", 0x100\n1:\n";
            ++k;
        }
        programs.push_back(p);
    }
    ExpectAllAgree(programs);
}

// qemu records cause and flag bits in FCSR, which CFC1 then copies into $2;
// the r4300i core records none.
void WithoutRecordedExceptions(MachineState& reference) { reference.gpr[2] &= ~uint64_t{0x0003F07C}; }

// Moves between the register files and the control words, in both FPU
// modes. A CTC1 changes the rounding of what follows it.
TEST_F(QemuDifferential, MovesAndControlWordsInBothModes) {
    std::vector<Program> programs;
    for (bool fr : {true, false}) {
        Program p = FpuProgram(std::string("moves, FR=") + (fr ? "1" : "0"), kFormats[0], 0);
        p.fr = fr;
        p.body =
            "    mtc1 $8, $f1\n    mtc1 $9, $f2\n    dmtc1 $8, $f4\n    dmfc1 $10, $f0\n    mfc1 $11, $f1\n"
            "    mfc1 $12, $f4\n    dmfc1 $13, $f4\n    mfc1 $14, $f5\n    dmfc1 $15, $f2\n"
            "    cfc1 $16, $0\n    cfc1 $17, $31\n"
            "    lwc1 $f7, 8($29)\n    ldc1 $f8, 16($29)\n    swc1 $f3, 24($29)\n    sdc1 $f6, 32($29)\n"
            "    mfc1 $18, $f7\n    dmfc1 $19, $f8\n";
        // qemu's R4000 reports revision 0x500; the r4300i's word is 0x511.
        p.adjustReference = [](MachineState& reference) { reference.gpr[16] = 0x511; };
        programs.push_back(p);

        for (uint32_t mode = 0; mode < 4; ++mode) {
            Program r = FpuProgram(std::string("ctc1 rounding, FR=") + (fr ? "1" : "0"), kFormats[1], 0);
            r.fr = fr;
            r.name += " mode " + std::to_string(mode);
            r.body = "    ori $1, $0, " + std::to_string(mode) + "\n    ctc1 $1, $31\n"
                     "    add.s $f2, $f3, $f29\n    mul.s $f4, $f3, $f29\n    div.s $f6, $f2, $f29\n"
                     "    add.d $f8, $f10, $f12\n    cvt.w.s $f14, $f8\n    cfc1 $2, $31\n    mfc1 $3, $f14\n";
            r.adjustReference = WithoutRecordedExceptions;
            programs.push_back(r);
        }
    }
    ExpectAllAgree(programs);
}

// FR = 0: sixteen doubles in even-odd pairs, singles in their halves. The
// values stay finite, so that no NaN payload ends up half overwritten.
double PairValue(int i) { return (0.75 + i * 1.37) * (i % 2 ? -1 : 1); }


TEST_F(QemuDifferential, ArithmeticOnPairedRegistersWithFrClear) {
    std::vector<Program> programs;
    for (uint32_t rounding = 0; rounding < 4; ++rounding) {
        Program d = FpuProgram("FR=0 doubles", kFormats[0], rounding);
        d.fr = false;
        for (int i = 0; i < 16; ++i) d.initial.fpr[i] = DoubleBits(PairValue(i));
        for (int k = 0; k < 32; k += 2) {
            d.body += "    add.d " + FReg(k) + ", " + FReg(k) + ", " + FReg((k + 6) % 32) + "\n";
            d.body += "    mul.d " + FReg((k + 2) % 32) + ", " + FReg(k) + ", " + FReg((k + 4) % 32) + "\n";
        }
        d.body += "    cvt.s.d $f1, $f2\n    cvt.w.d $f3, $f4\n    cvt.d.s $f6, $f1\n";
        programs.push_back(d);

        Program s = FpuProgram("FR=0 singles", kFormats[1], rounding);
        s.fr = false;
        for (int i = 0; i < 16; ++i) {
            s.initial.fpr[i] = (uint64_t{FloatBits(static_cast<float>(PairValue(2 * i + 1)))} << 32) |
                               FloatBits(static_cast<float>(PairValue(2 * i)));
        }
        for (int k = 0; k < 32; ++k) {
            s.body += "    sub.s " + FReg(k) + ", " + FReg(k) + ", " + FReg((k + 5) % 32) + "\n";
        }
        s.body += "    c.lt.s $f1, $f2\n    cfc1 $2, $31\n";
        s.adjustReference = WithoutRecordedExceptions;
        programs.push_back(s);
    }
    ExpectAllAgree(programs);
}

}  // namespace
