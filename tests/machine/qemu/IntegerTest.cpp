#include <string>
#include <vector>

#include "tests/machine/qemu/TestPrograms.h"

namespace {

// One program per (instruction, rs): "op $k, rs, $k" for every other source
// k, so that each register ends with the result for its own value, and
// finally "op rs, rs, rs".
std::vector<Program> RegisterFormPrograms(const std::string& op, const std::string& qemuOp) {
    std::vector<Program> programs;
    for (int rs : SourceRegisters()) {
        Program p;
        p.name = op + " rs=" + Reg(rs);
        for (bool reference : {false, true}) {
            std::string body;
            for (int k : SourceRegisters()) {
                if (k != rs) body += "    " + (reference ? qemuOp : op) + " " + Reg(k) + ", " + Reg(rs) + ", " + Reg(k) + "\n";
            }
            body += "    " + (reference ? qemuOp : op) + " " + Reg(rs) + ", " + Reg(rs) + ", " + Reg(rs) + "\n";
            (reference ? p.qemuBody : p.body) = body;
        }
        if (qemuOp == op) p.qemuBody.clear();
        p.initial = StandardState();
        programs.push_back(p);
    }
    return programs;
}

struct OpCase {
    const char* op;
    // qemu's R4000 raises the overflow exception for the trapping forms; the
    // r4300i core raises none and stores the wrapped result, which is what
    // the non-trapping form computes.
    const char* qemuOp;
};

TEST_F(QemuDifferential, RegisterFormsAgreeOnEveryPairOfEdgeValues) {
    const OpCase cases[] = {
        {"addu", "addu"}, {"add", "addu"}, {"subu", "subu"}, {"sub", "subu"},
        {"and", "and"}, {"or", "or"}, {"xor", "xor"}, {"nor", "nor"},
        {"slt", "slt"}, {"sltu", "sltu"},
        {"daddu", "daddu"}, {"dadd", "daddu"}, {"dsubu", "dsubu"}, {"dsub", "dsubu"},
    };
    std::vector<Program> programs;
    for (const OpCase& c : cases) {
        for (Program& p : RegisterFormPrograms(c.op, c.qemuOp)) programs.push_back(p);
    }
    ExpectAllAgree(programs);
}

}  // namespace

namespace {

// "op $k, $k, imm" for every source k, one program per immediate.
std::vector<Program> ImmediatePrograms(const std::string& op, const std::string& qemuOp, const std::vector<std::string>& immediates) {
    std::vector<Program> programs;
    for (const std::string& imm : immediates) {
        Program p;
        p.name = op + " imm=" + imm;
        for (int k : SourceRegisters()) {
            p.body += "    " + op + " " + Reg(k) + ", " + Reg(k) + ", " + imm + "\n";
            if (qemuOp != op) p.qemuBody += "    " + qemuOp + " " + Reg(k) + ", " + Reg(k) + ", " + imm + "\n";
        }
        p.initial = StandardState();
        programs.push_back(p);
    }
    return programs;
}

const std::vector<std::string> kSignedImmediates = {"0", "1", "-1", "32767", "-32768", "0x1234", "-2"};
const std::vector<std::string> kUnsignedImmediates = {"0", "1", "0xFFFF", "0x8000", "0x7FFF", "0x1234"};

TEST_F(QemuDifferential, ImmediateFormsAgree) {
    std::vector<Program> programs;
    auto add = [&](const std::vector<Program>& more) { programs.insert(programs.end(), more.begin(), more.end()); };
    add(ImmediatePrograms("addiu", "addiu", kSignedImmediates));
    // ADDI raises no overflow exception in the r4300i core (see above).
    add(ImmediatePrograms("addi", "addiu", kSignedImmediates));
    add(ImmediatePrograms("daddiu", "daddiu", kSignedImmediates));
    add(ImmediatePrograms("slti", "slti", kSignedImmediates));
    add(ImmediatePrograms("sltiu", "sltiu", kSignedImmediates));
    add(ImmediatePrograms("andi", "andi", kUnsignedImmediates));
    add(ImmediatePrograms("ori", "ori", kUnsignedImmediates));
    add(ImmediatePrograms("xori", "xori", kUnsignedImmediates));
    for (const char* imm : {"0", "1", "0x7FFF", "0x8000", "0xFFFF"}) {
        Program p;
        p.name = std::string("lui ") + imm;
        for (int k : SourceRegisters()) p.body += "    lui " + Reg(k) + ", " + imm + "\n";
        p.initial = StandardState();
        programs.push_back(p);
    }
    ExpectAllAgree(programs);
}

bool IsSignExtendedWord(uint64_t value) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value))) == value; }

// SRA, SRAV, DIV and DIVU of a register that does not hold a sign-extended
// word are unpredictable in the architecture: qemu uses the whole register,
// the r4300i core the low word. Those values are left out here and checked
// by the interpreter's known answers.
bool SkipForQemu(const std::string& op, uint64_t value) {
    return (op == "sra" || op == "srav" || op == "div" || op == "divu") && !IsSignExtendedWord(value);
}

TEST_F(QemuDifferential, ShiftsAgreeForEveryAmountClass) {
    std::vector<Program> programs;
    for (const char* op : {"sll", "srl", "sra", "dsll", "dsrl", "dsra", "dsll32", "dsrl32", "dsra32"}) {
        for (int sa : {0, 1, 4, 16, 31}) {
            Program p;
            p.name = std::string(op) + " sa=" + std::to_string(sa);
            p.initial = StandardState();
            for (int k : SourceRegisters()) {
                if (SkipForQemu(op, p.initial.gpr[k])) continue;
                p.body += std::string("    ") + op + " " + Reg(k) + ", " + Reg(k) + ", " + std::to_string(sa) + "\n";
            }
            programs.push_back(p);
        }
    }
    // Variable shifts: the amount register runs over every edge value, so
    // amounts above 31 (63) show that only the low bits count.
    for (const char* op : {"sllv", "srlv", "srav", "dsllv", "dsrlv", "dsrav"}) {
        for (int rs : SourceRegisters()) {
            Program p;
            p.name = std::string(op) + " rs=" + Reg(rs);
            p.initial = StandardState();
            for (int k : SourceRegisters()) {
                if (k == rs || SkipForQemu(op, p.initial.gpr[k])) continue;
                p.body += std::string("    ") + op + " " + Reg(k) + ", " + Reg(k) + ", " + Reg(rs) + "\n";
            }
            programs.push_back(p);
        }
    }
    ExpectAllAgree(programs);
}

// A zero divisor leaves HI and LO unchanged in the r4300i core; qemu writes
// values of its own (the architecture leaves them unpredictable), so qemu's
// program leaves those divides out, which gives the core's result.
TEST_F(QemuDifferential, MultiplyAndDivideAgreeOnSignsAndEdges) {
    std::vector<Program> programs;
    for (const char* op : {"mult", "multu", "dmult", "dmultu", "div", "divu", "ddiv", "ddivu"}) {
        const bool divide = std::string(op).find("div") != std::string::npos;
        for (int rs : SourceRegisters()) {
            if (SkipForQemu(op, StandardState().gpr[rs])) continue;
            for (const char* part : {"mflo", "mfhi"}) {
                Program p;
                p.name = std::string(op) + " rs=" + Reg(rs) + " " + part;
                p.initial = StandardState();
                const bool word = op[0] != 'd';
                for (int k : SourceRegisters()) {
                    if (k == rs || SkipForQemu(op, p.initial.gpr[k])) continue;
                    const std::string instruction = std::string("    ") + op + " " + (divide ? "$0, " : "") + Reg(rs) + ", " + Reg(k) + "\n";
                    const std::string move = std::string("    ") + part + " " + Reg(k) + "\n";
                    const uint64_t divisor = word ? (p.initial.gpr[k] & 0xFFFFFFFF) : p.initial.gpr[k];
                    p.body += instruction + move;
                    p.qemuBody += (divide && divisor == 0 ? std::string("    nop\n") : instruction) + move;
                }
                if (p.qemuBody == p.body) p.qemuBody.clear();
                programs.push_back(p);
            }
        }
    }
    Program moves;
    moves.name = "mthi mtlo";
    moves.body = "    mthi $8\n    mtlo $9\n    mfhi $10\n    mflo $11\n    mthi $5\n";
    moves.initial = StandardState();
    programs.push_back(moves);
    ExpectAllAgree(programs);
}

// Every branch against every edge value: the delay slot adds 3, the
// fall-through path flips bit 8, so each register shows whether the branch
// was taken and whether its delay slot ran.
TEST_F(QemuDifferential, BranchesDecideOnFullRegistersAndLikelyFormsSkipTheirDelaySlot) {
    std::vector<Program> programs;
    for (const char* op : {"beq", "bne", "beql", "bnel"}) {
        for (int rs : SourceRegisters()) {
            Program p;
            p.name = std::string(op) + " rs=" + Reg(rs);
            for (int k : SourceRegisters()) {
                if (k == rs || k == 31) continue;
                p.body += std::string("    ") + op + " " + Reg(rs) + ", " + Reg(k) + ", 1f\n    daddiu " + Reg(k) + ", " +
                          Reg(k) + ", 3\n    xori " + Reg(k) + ", " + Reg(k) + ", 0x100\n1:\n";
            }
            p.initial = StandardState();
            programs.push_back(p);
        }
    }
    for (const char* op : {"blez", "bgtz", "bltz", "bgez", "blezl", "bgtzl", "bltzl", "bgezl", "bltzal", "bgezal"}) {
        Program p;
        p.name = op;
        for (int k : SourceRegisters()) {
            if (k == 31) continue;
            p.body += std::string("    ") + op + " " + Reg(k) + ", 1f\n    daddiu " + Reg(k) + ", " + Reg(k) +
                      ", 3\n    xori " + Reg(k) + ", " + Reg(k) + ", 0x100\n1:\n";
        }
        p.initial = StandardState();
        programs.push_back(p);
    }
    Program jumps;
    jumps.name = "j, jal, jr, jalr";
    jumps.body =
        "    jal 1f\n    ori $2, $0, 1\n    ori $3, $0, 1\n1:  j 2f\n    ori $4, $0, 1\n    ori $5, $0, 1\n"
        "2:  dla $6, 3f\n    jalr $7, $6\n    ori $8, $0, 1\n    ori $9, $0, 1\n"
        "3:  dla $10, 4f\n    jr $10\n    ori $11, $0, 1\n    ori $12, $0, 1\n4:\n";
    jumps.initial = StandardState();
    programs.push_back(jumps);
    ExpectAllAgree(programs);
}

}  // namespace
