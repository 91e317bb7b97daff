#pragma once

#include <cstdint>


class CPU;
class Memory;

// The interpreting CPU core: executes r4300i instructions one at a time on
// the CPU's registers and its Memory.
//
// Handlers are plain routines taking the core object, so that compiled code
// can call the ones it does not translate itself (after storing the
// instruction word in CPU::Opcode) with the object as the only argument.
class InterpreterCPU {
public:
    using Handler = void (*)(InterpreterCPU* self);

    explicit InterpreterCPU(CPU* cpu);
    InterpreterCPU(const InterpreterCPU&) = delete;
    InterpreterCPU& operator=(const InterpreterCPU&) = delete;

    // The CPU thread's loop when the interpreter is the selected core. Never
    // returns: the thread ends from inside (stop request, fatal message).
    [[noreturn]] static void RunInterpreter(InterpreterCPU* self);

    // Fetches and runs the instruction at PROGRAM_COUNTER, then advances the
    // delay-slot state (and, after a completed jump, serves timers and
    // pending actions).
    void ExecuteOne();

    // Instructions are fetched in place from the RDRAM page last fetched
    // from. The TLB instructions forget it themselves; anything else that
    // changes the lookup maps while this core runs must call this.
    void ForgetFetchPage() { fetchPage = kNoFetchPage; }

    // Permanent-loop test of a taken branch or jump at pc.
    void CheckSelfJump(uint32_t pc, uint32_t target, uint32_t reg1, uint32_t reg2);
    // True when the instruction in pc's delay slot may write reg1 or reg2
    // (or cannot be read, or is something the test cannot see through).
    bool DelaySlotTouchesBranch(uint32_t pc, uint32_t reg1, uint32_t reg2);

    // Loads an x87 rounding-control value (0, 0x100, 0x200, 0x300) into the
    // host FPU, x87 and SSE alike, when it is not already there.
    static void ApplyRounding(uint32_t roundingControl);
    // The 53-bit x87 precision the guest arithmetic needs (Linux starts at
    // 64 bits, which would round twice) and the game's rounding. Called on
    // the thread that executes instructions.
    void PrepareHostFpu();

    CPU* Cpu;
    Handler MainTable[64];
    Handler SpecialTable[64];
    Handler RegimmTable[32];
    Handler Cop0Table[32];
    Handler Cop0CoTable[64];
    Handler Cop1Table[32];
    Handler Cop1BcTable[32];
    Handler Cop1STable[64];
    Handler Cop1DTable[64];
    Handler Cop1WTable[64];
    Handler Cop1LTable[64];

    // The rounding the game last set with CTC1 to FCSR, as an x87 rounding
    // control value: 0 nearest, 0x100 down, 0x200 up, 0x300 toward zero.
    // Kept per machine, so two machines running at once cannot change each
    // other's results.
    uint32_t RoundingControl = 0;

    // --- main table ---
    static void R4300i_UnknownOpcode(InterpreterCPU* self);
    static void r4300i_SPECIAL(InterpreterCPU* self);
    static void r4300i_REGIMM(InterpreterCPU* self);
    static void r4300i_J(InterpreterCPU* self);
    static void r4300i_JAL(InterpreterCPU* self);
    static void r4300i_BEQ(InterpreterCPU* self);
    static void r4300i_BNE(InterpreterCPU* self);
    static void r4300i_BLEZ(InterpreterCPU* self);
    static void r4300i_BGTZ(InterpreterCPU* self);
    static void r4300i_ADDI(InterpreterCPU* self);
    static void r4300i_ADDIU(InterpreterCPU* self);
    static void r4300i_SLTI(InterpreterCPU* self);
    static void r4300i_SLTIU(InterpreterCPU* self);
    static void r4300i_ANDI(InterpreterCPU* self);
    static void r4300i_ORI(InterpreterCPU* self);
    static void r4300i_XORI(InterpreterCPU* self);
    static void r4300i_LUI(InterpreterCPU* self);
    static void r4300i_COP0(InterpreterCPU* self);
    static void r4300i_COP1(InterpreterCPU* self);
    static void r4300i_BEQL(InterpreterCPU* self);
    static void r4300i_BNEL(InterpreterCPU* self);
    static void r4300i_BLEZL(InterpreterCPU* self);
    static void r4300i_BGTZL(InterpreterCPU* self);
    static void r4300i_DADDIU(InterpreterCPU* self);
    static void r4300i_LDL(InterpreterCPU* self);
    static void r4300i_LDR(InterpreterCPU* self);
    static void r4300i_LB(InterpreterCPU* self);
    static void r4300i_LH(InterpreterCPU* self);
    static void r4300i_LWL(InterpreterCPU* self);
    static void r4300i_LW(InterpreterCPU* self);
    static void r4300i_LBU(InterpreterCPU* self);
    static void r4300i_LHU(InterpreterCPU* self);
    static void r4300i_LWR(InterpreterCPU* self);
    static void r4300i_LWU(InterpreterCPU* self);
    static void r4300i_SB(InterpreterCPU* self);
    static void r4300i_SH(InterpreterCPU* self);
    static void r4300i_SWL(InterpreterCPU* self);
    static void r4300i_SW(InterpreterCPU* self);
    static void r4300i_SDL(InterpreterCPU* self);
    static void r4300i_SDR(InterpreterCPU* self);
    static void r4300i_SWR(InterpreterCPU* self);
    static void r4300i_CACHE(InterpreterCPU* self);
    static void r4300i_LL(InterpreterCPU* self);
    static void r4300i_LWC1(InterpreterCPU* self);
    static void r4300i_LDC1(InterpreterCPU* self);
    static void r4300i_LD(InterpreterCPU* self);
    static void r4300i_SC(InterpreterCPU* self);
    static void r4300i_SWC1(InterpreterCPU* self);
    static void r4300i_SDC1(InterpreterCPU* self);
    static void r4300i_SD(InterpreterCPU* self);

    // --- SPECIAL table ---
    static void r4300i_SPECIAL_SLL(InterpreterCPU* self);
    static void r4300i_SPECIAL_SRL(InterpreterCPU* self);
    static void r4300i_SPECIAL_SRA(InterpreterCPU* self);
    static void r4300i_SPECIAL_SLLV(InterpreterCPU* self);
    static void r4300i_SPECIAL_SRLV(InterpreterCPU* self);
    static void r4300i_SPECIAL_SRAV(InterpreterCPU* self);
    static void r4300i_SPECIAL_JR(InterpreterCPU* self);
    static void r4300i_SPECIAL_JALR(InterpreterCPU* self);
    static void r4300i_SPECIAL_SYSCALL(InterpreterCPU* self);
    static void r4300i_SPECIAL_BREAK(InterpreterCPU* self);
    static void r4300i_SPECIAL_SYNC(InterpreterCPU* self);
    static void r4300i_SPECIAL_MFHI(InterpreterCPU* self);
    static void r4300i_SPECIAL_MTHI(InterpreterCPU* self);
    static void r4300i_SPECIAL_MFLO(InterpreterCPU* self);
    static void r4300i_SPECIAL_MTLO(InterpreterCPU* self);
    static void r4300i_SPECIAL_DSLLV(InterpreterCPU* self);
    static void r4300i_SPECIAL_DSRLV(InterpreterCPU* self);
    static void r4300i_SPECIAL_DSRAV(InterpreterCPU* self);
    static void r4300i_SPECIAL_MULT(InterpreterCPU* self);
    static void r4300i_SPECIAL_MULTU(InterpreterCPU* self);
    static void r4300i_SPECIAL_DIV(InterpreterCPU* self);
    static void r4300i_SPECIAL_DIVU(InterpreterCPU* self);
    static void r4300i_SPECIAL_DMULT(InterpreterCPU* self);
    static void r4300i_SPECIAL_DMULTU(InterpreterCPU* self);
    static void r4300i_SPECIAL_DDIV(InterpreterCPU* self);
    static void r4300i_SPECIAL_DDIVU(InterpreterCPU* self);
    static void r4300i_SPECIAL_ADD(InterpreterCPU* self);
    static void r4300i_SPECIAL_ADDU(InterpreterCPU* self);
    static void r4300i_SPECIAL_SUB(InterpreterCPU* self);
    static void r4300i_SPECIAL_SUBU(InterpreterCPU* self);
    static void r4300i_SPECIAL_AND(InterpreterCPU* self);
    static void r4300i_SPECIAL_OR(InterpreterCPU* self);
    static void r4300i_SPECIAL_XOR(InterpreterCPU* self);
    static void r4300i_SPECIAL_NOR(InterpreterCPU* self);
    static void r4300i_SPECIAL_SLT(InterpreterCPU* self);
    static void r4300i_SPECIAL_SLTU(InterpreterCPU* self);
    static void r4300i_SPECIAL_DADD(InterpreterCPU* self);
    static void r4300i_SPECIAL_DADDU(InterpreterCPU* self);
    static void r4300i_SPECIAL_DSUB(InterpreterCPU* self);
    static void r4300i_SPECIAL_DSUBU(InterpreterCPU* self);
    static void r4300i_SPECIAL_TEQ(InterpreterCPU* self);
    static void r4300i_SPECIAL_DSLL(InterpreterCPU* self);
    static void r4300i_SPECIAL_DSRL(InterpreterCPU* self);
    static void r4300i_SPECIAL_DSRA(InterpreterCPU* self);
    static void r4300i_SPECIAL_DSLL32(InterpreterCPU* self);
    static void r4300i_SPECIAL_DSRL32(InterpreterCPU* self);
    static void r4300i_SPECIAL_DSRA32(InterpreterCPU* self);

    // --- REGIMM table ---
    static void r4300i_BLTZ(InterpreterCPU* self);
    static void r4300i_BGEZ(InterpreterCPU* self);
    static void r4300i_BLTZL(InterpreterCPU* self);
    static void r4300i_BGEZL(InterpreterCPU* self);
    static void r4300i_BLTZAL(InterpreterCPU* self);
    static void r4300i_BGEZAL(InterpreterCPU* self);

    // --- COP0 ---
    static void r4300i_COP0_CO(InterpreterCPU* self);
    static void r4300i_MFC0(InterpreterCPU* self);
    static void r4300i_MTC0(InterpreterCPU* self);
    static void r4300i_TLBR(InterpreterCPU* self);
    static void r4300i_TLBWI(InterpreterCPU* self);
    static void r4300i_TLBWR(InterpreterCPU* self);
    static void r4300i_TLBP(InterpreterCPU* self);
    static void r4300i_ERET(InterpreterCPU* self);

    // --- COP1: dispatch, moves, branches ---
    static void r4300i_COP1_BC(InterpreterCPU* self);
    static void r4300i_COP1_S(InterpreterCPU* self);
    static void r4300i_COP1_D(InterpreterCPU* self);
    static void r4300i_COP1_W(InterpreterCPU* self);
    static void r4300i_COP1_L(InterpreterCPU* self);
    static void r4300i_MFC1(InterpreterCPU* self);
    static void r4300i_DMFC1(InterpreterCPU* self);
    static void r4300i_CFC1(InterpreterCPU* self);
    static void r4300i_MTC1(InterpreterCPU* self);
    static void r4300i_DMTC1(InterpreterCPU* self);
    static void r4300i_CTC1(InterpreterCPU* self);
    static void r4300i_BC1F(InterpreterCPU* self);
    static void r4300i_BC1T(InterpreterCPU* self);
    static void r4300i_BC1FL(InterpreterCPU* self);
    static void r4300i_BC1TL(InterpreterCPU* self);

    // --- COP1 S format ---
    static void r4300i_ADD_S(InterpreterCPU* self);
    static void r4300i_SUB_S(InterpreterCPU* self);
    static void r4300i_MUL_S(InterpreterCPU* self);
    static void r4300i_DIV_S(InterpreterCPU* self);
    static void r4300i_SQRT_S(InterpreterCPU* self);
    static void r4300i_ABS_S(InterpreterCPU* self);
    static void r4300i_MOV_S(InterpreterCPU* self);
    static void r4300i_NEG_S(InterpreterCPU* self);
    static void r4300i_TRUNC_L_S(InterpreterCPU* self);
    static void r4300i_CEIL_L_S(InterpreterCPU* self);
    static void r4300i_FLOOR_L_S(InterpreterCPU* self);
    static void r4300i_ROUND_W_S(InterpreterCPU* self);
    static void r4300i_TRUNC_W_S(InterpreterCPU* self);
    static void r4300i_CEIL_W_S(InterpreterCPU* self);
    static void r4300i_FLOOR_W_S(InterpreterCPU* self);
    static void r4300i_CVT_D_S(InterpreterCPU* self);
    static void r4300i_CVT_W_S(InterpreterCPU* self);
    static void r4300i_CVT_L_S(InterpreterCPU* self);
    static void r4300i_C_S(InterpreterCPU* self);

    // --- COP1 D format ---
    static void r4300i_ADD_D(InterpreterCPU* self);
    static void r4300i_SUB_D(InterpreterCPU* self);
    static void r4300i_MUL_D(InterpreterCPU* self);
    static void r4300i_DIV_D(InterpreterCPU* self);
    static void r4300i_SQRT_D(InterpreterCPU* self);
    static void r4300i_ABS_D(InterpreterCPU* self);
    static void r4300i_MOV_D(InterpreterCPU* self);
    static void r4300i_NEG_D(InterpreterCPU* self);
    static void r4300i_TRUNC_L_D(InterpreterCPU* self);
    static void r4300i_CEIL_L_D(InterpreterCPU* self);
    static void r4300i_FLOOR_L_D(InterpreterCPU* self);
    static void r4300i_ROUND_W_D(InterpreterCPU* self);
    static void r4300i_TRUNC_W_D(InterpreterCPU* self);
    static void r4300i_CEIL_W_D(InterpreterCPU* self);
    static void r4300i_FLOOR_W_D(InterpreterCPU* self);
    static void r4300i_CVT_S_D(InterpreterCPU* self);
    static void r4300i_CVT_W_D(InterpreterCPU* self);
    static void r4300i_CVT_L_D(InterpreterCPU* self);
    static void r4300i_C_D(InterpreterCPU* self);

    // --- COP1 W and L formats ---
    static void r4300i_CVT_S_W(InterpreterCPU* self);
    static void r4300i_CVT_D_W(InterpreterCPU* self);
    static void r4300i_CVT_S_L(InterpreterCPU* self);
    static void r4300i_CVT_D_L(InterpreterCPU* self);

private:
    void BuildOpcodeTables();
    void BuildCop1Tables();
    // Fetches through the lookup maps and remembers an RDRAM page.
    bool FetchThroughMaps(uint32_t pc, uint32_t& opcode);

    // No page address has low bits set.
    static constexpr uint32_t kNoFetchPage = 1;
    uint32_t fetchPage = kNoFetchPage;
    const uint8_t* fetchBase = nullptr;
};
