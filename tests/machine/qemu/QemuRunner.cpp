/*
 * Runs a batch of programs under qemu-mips64 and returns the machine state each one ends with.
 * RunnerSource generates one assembly file holding a loop around all programs; RunUnderQemu builds
 * it, feeds it one state block per program on standard input and parses the blocks it writes to
 * standard output. The address constants describe that block for both the C++ code and the
 * generated assembly, so the two must change together. The build also yields the linked code and
 * each program's start and end address for the interpreter.
 */
#include "tests/machine/qemu/QemuRunner.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const char* const kAssembler = "mips64-linux-gnuabi64-as";
const char* const kLinker = "mips64-linux-gnuabi64-ld";
const char* const kNm = "mips64-linux-gnuabi64-nm";
const char* const kObjcopy = "mips64-linux-gnuabi64-objcopy";
const char* const kQemu = "qemu-mips64";

// The runner's state block (low memory, $0-relative).
constexpr uint32_t kBlock = 0x1000;
// The fields follow each other without gaps: 32 registers of 8 bytes fill 0x1000 to 0x10FF, so HI
// starts at 0x1100. BlockImage appends them in this order.
constexpr uint32_t kGpr = 0x1000;
constexpr uint32_t kHi = 0x1100;
constexpr uint32_t kLo = 0x1108;
constexpr uint32_t kFpr = 0x1110;
constexpr uint32_t kFcsr = 0x1210;
constexpr uint32_t kFrMode = 0x1214;
constexpr uint32_t kTarget = 0x1220;
// The index is kept in memory because loading a program's state replaces every general register.
constexpr uint32_t kCaseIndex = 0x1400;

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

bool ToolPresent(const char* tool) { return Run(std::string("command -v ") + tool + " >/dev/null 2>&1"); }

// Most significant byte first, as the big-endian guest stores it: 0x1234 in 4 bytes becomes 00 00
// 12 34.
void PutBig(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

uint64_t GetBig(const std::string& in, size_t at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over the bytes
        // already gathered.
        value = (value << 8) | static_cast<uint8_t>(in[at + i]);
    }
    return value;
}

// The state block image of one program, as the runner reads and writes it.
std::string BlockImage(const MachineState& s, bool fr) {
    std::string out;
    for (uint64_t v : s.gpr) PutBig(out, v, 8);
    PutBig(out, s.hi, 8);
    PutBig(out, s.lo, 8);
    for (uint64_t v : s.fpr) PutBig(out, v, 8);
    PutBig(out, s.fcsr, 4);
    PutBig(out, fr ? 1 : 0, 4);
    // The fields so far take 0x218 bytes; zeros fill the gap so that the data lands at
    // kDataAddress once the block is read in.
    out.resize(kDataAddress - kBlock, '\0');
    out.append(reinterpret_cast<const char*>(s.data), kDataBytes);
    return out;
}

// Inverse of BlockImage, except that the FR mode is not read back. The caller must make sure that
// a whole block is present from at on.
MachineState ParseBlock(const std::string& in, size_t at) {
    MachineState s;
    for (int i = 0; i < 32; ++i) s.gpr[i] = GetBig(in, at + (kGpr - kBlock) + 8 * i, 8);
    s.hi = GetBig(in, at + (kHi - kBlock), 8);
    s.lo = GetBig(in, at + (kLo - kBlock), 8);
    for (int i = 0; i < 32; ++i) s.fpr[i] = GetBig(in, at + (kFpr - kBlock) + 8 * i, 8);
    s.fcsr = static_cast<uint32_t>(GetBig(in, at + (kFcsr - kBlock), 4));
    for (uint32_t i = 0; i < kDataBytes; ++i) s.data[i] = static_cast<uint8_t>(in[at + (kDataAddress - kBlock) + i]);
    return s;
}

// The word register $fi of FR = 0 lives in slot i/2, even registers in the
// low (second, big-endian) word.
uint32_t Fr0WordAddress(int i) { return kFpr + 8 * (i / 2) + ((i & 1) ? 0 : 4); }

// Emits both register layouts and lets the guest choose at run time by the FR mode in the block.
// $1 is overwritten, so this must run before the general registers are loaded and after they are
// saved. The tag keeps the labels of the load and the store apart.
void EmitFpuTransfer(std::ostringstream& s, bool store) {
    const char* doubleOp = store ? "sdc1" : "ldc1";
    const char* wordOp = store ? "swc1" : "lwc1";
    const std::string tag = store ? "st" : "ld";
    s << "    lw $1, " << kFrMode << "($0)\n    beqz $1, fpu_" << tag << "_fr0\n    nop\n";
    for (int i = 0; i < 32; ++i) s << "    " << doubleOp << " $f" << i << ", " << kFpr + 8 * i << "($0)\n";
    s << "    b fpu_" << tag << "_done\n    nop\nfpu_" << tag << "_fr0:\n";
    for (int i = 0; i < 32; ++i) s << "    " << wordOp << " $f" << i << ", " << Fr0WordAddress(i) << "($0)\n";
    s << "fpu_" << tag << "_done:\n";
}

// Reads or writes the whole state block, looping over short transfers.
void EmitBlockTransfer(std::ostringstream& s, bool write, const std::string& tag) {
    // One system call may move fewer bytes than asked, so $18 advances and $19 shrinks by the
    // count returned in $2 until nothing is left. An error flagged in $7, or a count of zero such
    // as early end of input, goes to runner_fail.
    s << "    li $18, " << kBlock << "\n    li $19, " << kStateBlockBytes << "\n" << tag << ":\n"
      << "    li $2, " << (write ? 5001 : 5000) << "\n    li $4, " << (write ? 1 : 0) << "\n"
      << "    move $5, $18\n    move $6, $19\n    syscall\n"
      << "    bnez $7, runner_fail\n    nop\n    blez $2, runner_fail\n    nop\n"
      << "    daddu $18, $18, $2\n    dsubu $19, $19, $2\n    bgtz $19, " << tag << "\n    nop\n";
}

std::string RunnerSource(const std::vector<Program>& programs) {
    std::ostringstream s;
    // With noreorder the assembler leaves delay slots as written, hence the explicit nop after
    // branches; noat frees $1 for use. Addresses in .lowdata are small enough to be reached as
    // offsets from $0.
    s << "    .set noreorder\n    .set noat\n    .option pic0\n"
      << "    .section .lowdata,\"aw\"\n    .space 0x1000\n"
      << "    .text\n    .globl __start\n__start:\n"
      << "    sd $0, " << kCaseIndex << "($0)\n"
      << "next_case:\n    ld $16, " << kCaseIndex << "($0)\n    dli $17, " << programs.size() << "\n"
      << "    beq $16, $17, runner_done\n    nop\n";
    // The transfer leaves $16 alone, and the table lookup after it still needs the case index
    // there.
    EmitBlockTransfer(s, false, "read_more");
    // The program's FPU mode, then its entry from the table.
    s << "    li $2, 5153\n    li $4, 45\n    lw $5, " << kFrMode << "($0)\n    syscall\n    bnez $7, runner_fail\n    nop\n"
      << "    dla $8, case_table\n    dsll $9, $16, 3\n    daddu $8, $8, $9\n    ld $8, 0($8)\n    sd $8, " << kTarget << "($0)\n"
      << "    lw $1, " << kFcsr << "($0)\n    ctc1 $1, $31\n"
      << "    ld $1, " << kHi << "($0)\n    mthi $1\n    ld $1, " << kLo << "($0)\n    mtlo $1\n";
    // This has to follow the mode change, which decides how the registers are laid out.
    EmitFpuTransfer(s, false);
    for (int i = 1; i < 31; ++i) s << "    ld $" << i << ", " << kGpr + 8 * i << "($0)\n";
    // The jump reads $31 before its delay slot gives $31 the program's value.
    s << "    ld $31, " << kTarget << "($0)\n    jr $31\n    ld $31, " << kGpr + 8 * 31 << "($0)\n";

    // All general registers are saved before anything else, because the steps after that use $1
    // and others as scratch. Addressing from $0 means no base register has to be sacrificed.
    s << "runner_epilogue:\n";
    for (int i = 1; i < 32; ++i) s << "    sd $" << i << ", " << kGpr + 8 * i << "($0)\n";
    s << "    mfhi $1\n    sd $1, " << kHi << "($0)\n    mflo $1\n    sd $1, " << kLo << "($0)\n"
      << "    cfc1 $1, $31\n    sw $1, " << kFcsr << "($0)\n";
    EmitFpuTransfer(s, true);
    EmitBlockTransfer(s, true, "write_more");
    // The index is reloaded from memory, since the program may have changed $16.
    s << "    ld $16, " << kCaseIndex << "($0)\n    daddiu $16, $16, 1\n    sd $16, " << kCaseIndex << "($0)\n"
      << "    j next_case\n    nop\n"
      << "runner_done:\n    li $2, 5058\n    li $4, 0\n    syscall\n"
      << "runner_fail:\n    li $2, 5058\n    li $4, 3\n    syscall\n";

    // The programs: the interpreter runs run_i up to run_i_end; qemu runs
    // ref_i (the same code unless the program gives qemu its own).
    for (size_t i = 0; i < programs.size(); ++i) {
        const Program& p = programs[i];
        // The nop gives a label that closes the body an instruction of its own ahead of run_i_end.
        // The jump placed at the end label takes qemu back to the epilogue.
        s << "    .balign 8\nrun_" << i << ":\n" << p.body << "\n    nop\nrun_" << i << "_end:\n"
          << "    j runner_epilogue\n    nop\n";
        if (!p.qemuBody.empty()) {
            s << "ref_" << i << ":\n" << p.qemuBody << "\n    nop\n    j runner_epilogue\n    nop\n";
        }
    }
    // Entries are 8 bytes, matching the guest's shift of the index by 3: case 2 is read at byte
    // 16.
    s << "    .balign 8\ncase_table:\n";
    for (size_t i = 0; i < programs.size(); ++i) {
        s << "    .dword " << (programs[i].qemuBody.empty() ? "run_" : "ref_") << i << "\n";
    }
    return s.str();
}

// Leaves out unchanged when the file cannot be opened; callers here ignore the result and go on
// with an empty string.
bool ReadFile(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

bool WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// A scratch folder removed when the batch is done.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        // The process id separates concurrent test processes, and the serial separates batches
        // within one.
        static int serial = 0;
        path = std::filesystem::temp_directory_path() /
               ("sondrel-qemu-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() {
        // The error_code overload reports file system errors there instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

// Returns a message for the first tool the shell cannot find, or an empty string when all are
// present.
std::string MissingReferenceTools() {
    for (const char* tool : {kAssembler, kLinker, kNm, kObjcopy, kQemu}) {
        if (!ToolPresent(tool)) {
            return std::string(tool) + " is not installed (scripts/setup installs it)";
        }
    }
    return "";
}

// An empty error means every program completed. After a failed run, results holds only the leading
// programs that finished.
QemuBatch RunUnderQemu(const std::vector<Program>& programs) {
    QemuBatch batch;
    ScratchDir dir;
    const std::string base = dir.path.string() + "/runner";
    if (!WriteFile(base + ".s", RunnerSource(programs))) {
        batch.error = "cannot write the runner source";
        return batch;
    }
    // The steps stop at the first failure. The link addresses repeat kBlock and kCodeBase as
    // literals and must stay equal to them.
    if (!Run(std::string(kAssembler) + " -march=vr4300 -EB -o " + base + ".o " + base + ".s 2>" + base + ".log") ||
        !Run(std::string(kLinker) + " -static -z max-page-size=0x1000 -e __start --section-start=.lowdata=0x1000" +
             " -Ttext=0x10000000" + " -o " + base + " " + base + ".o 2>>" + base + ".log") ||
        !Run(std::string(kNm) + " " + base + " >" + base + ".sym") ||
        !Run(std::string(kObjcopy) + " -O binary -j .text " + base + " " + base + ".bin")) {
        std::string log;
        ReadFile(base + ".log", log);
        batch.error = "building the runner failed:\n" + log.substr(0, 4000);
        return batch;
    }

    std::string symbols;
    ReadFile(base + ".sym", symbols);
    std::istringstream lines(symbols);
    std::string address, kind, name;
    batch.starts.assign(programs.size(), 0);
    batch.ends.assign(programs.size(), 0);
    while (lines >> address >> kind >> name) {
        // Matches names that begin with run_, which leaves out runner_ labels and qemu's own ref_
        // copies.
        if (name.rfind("run_", 0) != 0) continue;
        const bool end = name.size() > 4 && name.compare(name.size() - 4, 4, "_end") == 0;
        // stoul stops at the first non-digit, so run_12 and run_12_end both give 12.
        const size_t index = std::stoul(name.substr(4));
        if (index >= programs.size()) continue;
        (end ? batch.ends : batch.starts)[index] = static_cast<uint32_t>(std::stoull(address, nullptr, 16));
    }
    std::string text;
    ReadFile(base + ".bin", text);
    // The image starts at kCodeBase, so program i begins at starts[i] - kCodeBase within it.
    batch.code.assign(text.begin(), text.end());

    std::string input;
    for (const Program& p : programs) input += BlockImage(p.initial, p.fr);
    WriteFile(base + ".in", input);
    // -B puts the guest's address space at a host base that leaves its low
    // pages usable.
    const bool ran = Run(std::string(kQemu) + " -B 0x400000000 -cpu R4000 " + base + " <" + base + ".in >" + base +
                         ".out 2>" + base + ".log");
    std::string output;
    ReadFile(base + ".out", output);
    // The division drops a partly written last block.
    const size_t complete = output.size() / kStateBlockBytes;
    for (size_t i = 0; i < complete && i < programs.size(); ++i) {
        batch.results.push_back(ParseBlock(output, i * kStateBlockBytes));
    }
    // With 5 programs and 3 whole blocks, the message names programs[3], the first without a
    // result.
    if (!ran || complete != programs.size()) {
        std::string log;
        ReadFile(base + ".log", log);
        batch.error = "qemu stopped after " + std::to_string(complete) + " of " + std::to_string(programs.size()) +
                      " programs" + (complete < programs.size() ? " (at \"" + programs[complete].name + "\")" : "") +
                      ": " + log.substr(0, 2000);
    }
    return batch;
}
