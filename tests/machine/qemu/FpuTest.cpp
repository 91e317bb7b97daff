#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/machine/qemu/TestPrograms.h"

namespace {

uint64_t DoubleBits(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return bits;
}

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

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

}  // namespace
