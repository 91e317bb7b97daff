#include <random>
#include <string>
#include <vector>

#include "tests/machine/interpreter/FloatBits.h"
#include "tests/machine/qemu/TestPrograms.h"

namespace {

// Seeded random straight-line programs over the integer, multiply/divide,
// load/store and FPU instructions. Each instruction is written twice: as the
// interpreter runs it and as qemu runs it, the two differing only where
// qemu's R4000 is not the r4300i core:
// - ADD, SUB, DADD, DSUB and ADDI raise no overflow exception in the core;
//   qemu runs the non-trapping forms, which compute the same result.
// - 32-bit operations see their sources made sign-extended words first
//   (SLL by 0): the architecture leaves them unpredictable for other
//   values, and qemu then uses the whole register (SRA, SRAV, DIV, DIVU)
//   or passes it through unchanged (ADDU with $0, ADDIU of 0), while the
//   core works on the low word. The tables and the interpreter's known
//   answers cover such values.
// - Divisors are made odd first: a zero divisor keeps HI and LO in the
//   core, while qemu writes values of its own.
class Generator {
public:
    // With branches, the programs also hold forward branches of every kind
    // (likely forms included), each with an ordinary delay slot.
    Generator(uint32_t seed, bool branches) : random_(seed), branches_(branches) {}

    Program Next(int index) {
        Program p;
        p.name = "random program " + std::to_string(index);
        p.initial = StandardState();
        for (int i = 1; i < 32; ++i) {
            if (i != 29 && Pick(3) == 0) p.initial.gpr[i] = random_();
        }
        for (int i = 0; i < 16; ++i) p.initial.fpr[i] = DoubleBits(0.5 + Uniform());
        for (int i = 16; i < 32; ++i) p.initial.fpr[i] = FloatBits(static_cast<float>(0.5 + Uniform()));
        for (uint32_t i = 0; i < kDataBytes; ++i) p.initial.data[i] = static_cast<uint8_t>(random_());
        p.initial.fcsr = Pick(4);
        body_.clear();
        qemu_.clear();
        labels_.clear();
        const int length = 12 + static_cast<int>(Pick(29));
        for (int i = 0; i < length; ++i) {
            if (branches_ && Pick(6) == 0) {
                Branch();
            } else {
                Instruction();
            }
            PlaceDueLabels();
        }
        for (Label& l : labels_) l.after = 0;
        PlaceDueLabels();
        p.body = body_;
        if (qemu_ != body_) p.qemuBody = qemu_;
        return p;
    }

private:
    uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(random_() % n); }
    double Uniform() { return static_cast<double>(random_() % 1000000) / 1000000.0 * 1.5; }
    template <size_t N>
    const char* OneOf(const char* const (&names)[N]) { return names[Pick(N)]; }


    // Any register but the data base ($29); $0 now and then, whose writes
    // must vanish.
    std::string Dest() {
        if (Pick(40) == 0) return "$0";
        int r;
        do r = 1 + static_cast<int>(Pick(31)); while (r == 29);
        return Reg(r);
    }
    std::string Src() { return Reg(static_cast<int>(Pick(32))); }
    // A temporary that keeps what is written to it.
    std::string Temp() {
        std::string r;
        do r = Dest(); while (r == "$0");
        return r;
    }
    // A source of a 32-bit operation, made a sign-extended word in place.
    std::string WordSrc() {
        const std::string r = Src();
        if (r != "$0" && r != "$29") Emit("sll " + r + ", " + r + ", 0");
        return r;
    }

    void Emit(const std::string& mine, const std::string& qemus) {
        body_ += "    " + mine + "\n";
        qemu_ += "    " + qemus + "\n";
    }
    void Emit(const std::string& both) { Emit(both, both); }

    struct Label {
        std::string name;
        int after;  // instructions still to come before it
    };

    void PlaceDueLabels() {
        for (auto it = labels_.begin(); it != labels_.end();) {
            if (--it->after <= 0) {
                body_ += it->name + ":\n";
                qemu_ += it->name + ":\n";
                it = labels_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void Branch() {
        static const char* const kTwo[] = {"beq", "bne", "beql", "bnel"};
        // No linking forms: qemu may run its own copy of a program at
        // another address, where the link value would differ (the branch
        // table covers BLTZAL and BGEZAL).
        static const char* const kOne[] = {"blez", "bgtz", "bltz", "bgez", "blezl", "bgtzl", "bltzl", "bgezl"};
        // Numeric labels, which qemu's own copy of a program may define
        // again; the few pending at a time have different numbers.
        const std::string label = std::to_string(1 + labelCount_++ % 90);
        if (Pick(2) == 0) {
            Emit(std::string(OneOf(kTwo)) + " " + Src() + ", " + Src() + ", " + label + "f");
        } else {
            Emit(std::string(OneOf(kOne)) + " " + Src() + ", " + label + "f");
        }
        // The delay slot: one instruction, emitted without set-up lines.
        const std::string d = Temp();
        Emit("daddiu " + d + ", " + Src() + ", " + std::to_string(static_cast<int>(Pick(200)) - 100));
        labels_.push_back({label, 1 + static_cast<int>(Pick(4))});
    }

    void Instruction() {
        switch (Pick(10)) {
        case 0: case 1: case 2: RegisterForm(); break;
        case 3: case 4: ImmediateForm(); break;
        case 5: Shift(); break;
        case 6: MultiplyDivide(); break;
        case 7: case 8: LoadStore(); break;
        case 9: Fpu(); break;
        }
    }

    void RegisterForm() {
        static const char* const kOps[] = {"addu", "subu", "and", "or", "xor", "nor", "slt", "sltu", "daddu", "dsubu",
                                           "add", "sub", "dadd", "dsub", "sllv", "srlv", "dsllv", "dsrlv", "dsrav"};
        const std::string op = OneOf(kOps);
        std::string qemu = op;
        if (op == "add" || op == "sub" || op == "dadd" || op == "dsub") qemu = op + "u";
        const bool word = op[0] != 'd' && op != "and" && op != "or" && op != "xor" && op != "nor" && op != "slt" && op != "sltu";
        const std::string d = Dest();
        const std::string s = word ? WordSrc() : Src();
        const std::string t = word ? WordSrc() : Src();
        Emit(op + " " + d + ", " + s + ", " + t, qemu + " " + d + ", " + s + ", " + t);
        if (Pick(8) == 0) {
            const std::string d2 = Dest();
            const std::string value = WordSrc();
            Emit("srav " + d2 + ", " + value + ", " + Src());
        }
    }

    void ImmediateForm() {
        static const char* const kOps[] = {"addiu", "daddiu", "slti", "sltiu", "andi", "ori", "xori", "addi", "lui"};
        const std::string op = OneOf(kOps);
        const std::string d = Dest();
        if (op == "lui") {
            Emit("lui " + d + ", " + std::to_string(Pick(0x10000)));
            return;
        }
        const bool zeroExtended = op == "andi" || op == "ori" || op == "xori";
        const std::string imm = std::to_string(zeroExtended ? static_cast<int>(Pick(0x10000)) : static_cast<int>(Pick(0x10000)) - 0x8000);
        const std::string s = op == "addiu" || op == "addi" ? WordSrc() : Src();
        Emit(op + " " + d + ", " + s + ", " + imm, (op == "addi" ? "addiu" : op) + " " + d + ", " + s + ", " + imm);
    }

    void Shift() {
        static const char* const kOps[] = {"sll", "srl", "sra", "dsll", "dsrl", "dsra", "dsll32", "dsrl32", "dsra32"};
        const std::string op = OneOf(kOps);
        const std::string s = op == "sra" ? WordSrc() : Src();
        Emit(op + " " + Dest() + ", " + s + ", " + std::to_string(Pick(32)));
    }

    void MultiplyDivide() {
        static const char* const kOps[] = {"mult", "multu", "dmult", "dmultu", "div", "divu", "ddiv", "ddivu"};
        const std::string op = OneOf(kOps);
        std::string s = Src(), t = Src();
        if (op.find("div") != std::string::npos) {
            const std::string odd = Temp();
            Emit("ori " + odd + ", " + t + ", 1");
            t = odd;
            if (op[0] != 'd') {
                Emit("sll " + odd + ", " + odd + ", 0");
                s = WordSrc();
            }
            Emit(op + " $0, " + s + ", " + t);
        } else {
            Emit(op + " " + s + ", " + t);
        }
        switch (Pick(4)) {
        case 0: Emit("mfhi " + Dest()); break;
        case 1: Emit("mflo " + Dest()); break;
        case 2: Emit("mthi " + Src()); break;
        default: Emit("mflo " + Dest()); Emit("mfhi " + Dest()); break;
        }
    }

    void LoadStore() {
        struct Access {
            const char* op;
            int align;
        };
        static const Access kAccesses[] = {
            {"lb", 1}, {"lbu", 1}, {"lh", 2}, {"lhu", 2}, {"lw", 4}, {"lwu", 4}, {"ld", 8},
            {"lwl", 1}, {"lwr", 1}, {"ldl", 1}, {"ldr", 1},
            {"sb", 1}, {"sh", 2}, {"sw", 4}, {"sd", 8}, {"swl", 1}, {"swr", 1}, {"sdl", 1}, {"sdr", 1},
        };
        const Access& a = kAccesses[Pick(sizeof kAccesses / sizeof kAccesses[0])];
        const int offset = static_cast<int>(Pick(kDataBytes / a.align)) * a.align;
        const bool store = a.op[0] == 's';
        Emit(std::string(a.op) + " " + (store ? Src() : Dest()) + ", " + std::to_string(offset) + "($29)");
    }

    // f0..f15 hold doubles and f16..f31 singles, so that every operation
    // reads values of its own format.
    std::string DoubleReg() { return FReg(static_cast<int>(Pick(16))); }
    std::string SingleReg() { return FReg(16 + static_cast<int>(Pick(16))); }

    void Fpu() {
        static const char* const kArith[] = {"add", "sub", "mul"};
        static const char* const kUnary[] = {"mov", "neg", "abs"};
        static const char* const kCompare[] = {"c.eq", "c.lt", "c.le", "c.un", "c.ult", "c.ngt"};
        switch (Pick(8)) {
        case 0: Emit(std::string(OneOf(kArith)) + ".d " + DoubleReg() + ", " + DoubleReg() + ", " + DoubleReg()); break;
        case 1: Emit(std::string(OneOf(kArith)) + ".s " + SingleReg() + ", " + SingleReg() + ", " + SingleReg()); break;
        case 2: Emit(std::string(OneOf(kUnary)) + (Pick(2) ? ".d " + DoubleReg() + ", " + DoubleReg() : ".s " + SingleReg() + ", " + SingleReg())); break;
        case 3: Emit("cvt.d.s " + DoubleReg() + ", " + SingleReg()); break;
        case 4: Emit("cvt.s.d " + SingleReg() + ", " + DoubleReg()); break;
        case 5: Emit(std::string(OneOf(kCompare)) + (Pick(2) ? ".d " + DoubleReg() + ", " + DoubleReg() : ".s " + SingleReg() + ", " + SingleReg())); break;
        case 6: Emit((Pick(2) ? "dmfc1 " : "mfc1 ") + Dest() + ", " + FReg(static_cast<int>(Pick(32)))); break;
        default: Emit((Pick(2) ? "sdc1 " : "swc1 ") + FReg(static_cast<int>(Pick(32))) + ", " + std::to_string(8 * Pick(8)) + "($29)"); break;
        }
    }

    std::mt19937_64 random_;
    std::string body_;
    std::string qemu_;
    bool branches_;
    std::vector<Label> labels_;
    int labelCount_ = 0;
};

void ExpectRandomProgramsAgree(uint32_t seed, bool branches, int count) {
    Generator generator(seed, branches);
    std::vector<Program> programs;
    for (int i = 0; i < count; ++i) programs.push_back(generator.Next(i));
    ExpectAllAgree(programs);
}

TEST_F(QemuDifferential, SeededRandomProgramsAgree) { ExpectRandomProgramsAgree(20261222, false, 2500); }

TEST_F(QemuDifferential, SeededRandomProgramsWithForwardBranchesAgree) { ExpectRandomProgramsAgree(4300, true, 1000); }

}  // namespace
