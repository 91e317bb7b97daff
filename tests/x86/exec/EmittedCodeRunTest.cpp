// Short emitted sequences run in place (32-bit process only): the results
// come from the processor itself, the expectations from plain C++.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/DisplayError.h"
#include "platform/VirtualMemory.h"
#include "x86/Emitter.h"

namespace {

// Writes short instruction sequences into executable memory, calls them on the host processor and
// compares the variables they changed with values worked out in C++. The fixture owns the buffer,
// and Run fills it from the start, wraps the body and calls the result. A body is a C++ lambda
// that executes while the code is being emitted; its instructions take effect only later, when Run
// makes the call. Data passes in and out through absolute 32-bit addresses of test locals, so
// those locals must outlive the Run that uses them.
X86Reg X(int r) { return static_cast<X86Reg>(r); }
template <class T>
uint32_t A(T* p) { return HostAddress(p); }

// GoogleTest builds a new fixture for each test, so tests don't share a buffer. Within one test,
// repeated Runs reuse the buffer and the context.
class EmittedCode : public ::testing::Test {
 protected:
  void SetUp() override {
    size_ = PageSize() * 4;
    // Reserving only claims the address range; the pages become usable with the commit below,
    // which asks for write and execute access together because Run writes the code and then calls
    // it in place.
    code_ = static_cast<uint8_t*>(ReserveAddressSpace(size_));
    ASSERT_NE(code_, nullptr);
    ASSERT_TRUE(CommitPages(code_, size_, PageAccess::ReadWriteExecute));
  }
  void TearDown() override { ReleaseAddressSpace(code_, size_); }

  // Wraps the body in pushad/popad so that every register is the body's to
  // use, then runs it.
  void Run(const std::function<void(EmitterContext&)>& body, uint32_t hasCondMove = 1, uint32_t memBase = 0) {
    // These fields have to be set before the body runs, since emitters consult the context while
    // they emit. Resetting CodePos makes each Run overwrite the previous sequence.
    c_.HasCondMove = hasCondMove;
    c_.MemBase = memBase;
    c_.CodePos = code_;
    Pushad(c_);
    body(c_);
    // Popad finds the saved registers through ESP, so a body that moves ESP must put it back
    // first. The x87 stack isn't saved here, so a body must also leave that balanced.
    Popad(c_);
    Ret(c_);
    ASSERT_LT(size_t(c_.CodePos - code_), size_);
    // The call has no arguments and no result. x86 keeps instruction fetch coherent with earlier
    // stores, so rewriting the buffer between Runs needs no explicit cache flush.
    reinterpret_cast<void (*)()>(code_)();
  }

  EmitterContext c_;
  uint8_t* code_ = nullptr;
  size_t size_ = 0;
};

// emit receives the address of a variable that holds initial, and the emitted code must leave
// expected in that same variable.
struct VariableCase {
  const char* what;
  std::function<void(EmitterContext&, uint32_t variable)> emit;
  uint32_t initial;
  uint32_t expected;
};

TEST_F(EmittedCode, ArithmeticOnAVariable) {
  const uint32_t v = 0x12345678;
  const VariableCase cases[] = {
      {"add -129", [](EmitterContext& c, uint32_t a) { AddConstToVariable(c, uint32_t(-129), a); }, v, v - 129},
      {"sub 128", [](EmitterContext& c, uint32_t a) { SubConstFromVariable(c, 128, a); }, v, v - 128},
      {"and", [](EmitterContext& c, uint32_t a) { AndConstToVariable(c, 0xF0F0F0F0, a); }, v, v & 0xF0F0F0F0},
      {"or", [](EmitterContext& c, uint32_t a) { OrConstToVariable(c, 0x0F, a); }, v, v | 0x0F},
      {"xor", [](EmitterContext& c, uint32_t a) { XorConstToVariable(c, 0xFFFF0000, a); }, v, v ^ 0xFFFF0000},
      {"shl 4", [](EmitterContext& c, uint32_t a) { ShiftLeftSignVariableImmed(c, a, 4); }, v, v << 4},
      {"sar 8", [](EmitterContext& c, uint32_t a) { ShiftRightSignVariableImmed(c, a, 8); }, 0x80000000u,
       0xFF800000u},
      {"shr 8", [](EmitterContext& c, uint32_t a) { ShiftRightUnsignVariableImmed(c, a, 8); }, 0x80000000u,
       0x00800000u},
      {"reg add -128 then neg",
       [](EmitterContext& c, uint32_t a) {
         MoveVariableToX86reg(c, a, x86_EDX);
         AddConstToX86Reg(c, uint32_t(-128), x86_EDX);
         NegateX86reg(c, x86_EDX);
         MoveX86regToVariable(c, x86_EDX, a);
       },
       v, 0u - (v - 128)},
      {"reg sub 128 via sbb with carry clear",
       [](EmitterContext& c, uint32_t a) {
         MoveVariableToX86reg(c, a, x86_ESI);
         XorX86RegToX86Reg(c, x86_EAX, x86_EAX);  // clears CF
         // SBB also subtracts the carry flag, so with a leftover carry the result would be v -
         // 129. The XOR must therefore stay directly ahead of it.
         SbbConstFromX86Reg(c, 128, x86_ESI);
         MoveX86regToVariable(c, x86_ESI, a);
       },
       v, v - 128},
      {"shift by cl",
       [](EmitterContext& c, uint32_t a) {
         MoveVariableToX86reg(c, a, x86_EDI);
         // The variable shifts take their count from CL. By 3, 0x8000000F becomes 0xF0000001 going
         // right with the sign kept, then 0x80000008 going left, so the three lowest set bits are
         // lost.
         MoveConstToX86reg(c, 3, x86_ECX);
         ShiftRightSign(c, x86_EDI);
         ShiftLeftSign(c, x86_EDI);
         MoveX86regToVariable(c, x86_EDI, a);
       },
       0x8000000Fu, 0x80000008u},
      {"imul reg by reg",
       [](EmitterContext& c, uint32_t a) {
         MoveVariableToX86reg(c, a, x86_EBX);
         MoveConstToX86reg(c, uint32_t(-3), x86_EBP);
         // The source comes first and the destination second: EBX becomes 7 * -3 = -21. EBP is
         // free to use because variables are addressed absolutely and Popad restores it.
         ImulX86RegToX86Reg(c, x86_EBP, x86_EBX);
         MoveX86regToVariable(c, x86_EBX, a);
       },
       7, uint32_t(-21)},
  };
  for (const VariableCase& test : cases) {
    uint32_t variable = test.initial;
    Run([&](EmitterContext& c) { test.emit(c, A(&variable)); });
    EXPECT_EQ(variable, test.expected) << test.what;
  }
}

TEST_F(EmittedCode, EveryRegisterCarriesAValueThroughArithmetic) {
  for (int r = 1; r <= 7; ++r) {  // ESP is the stack
    uint32_t variable = 1000;
    Run([&](EmitterContext& c) {
      MoveVariableToX86reg(c, A(&variable), X(r));
      // 127 is the largest signed byte, and the increment takes the sum to 128. The shift then
      // gives (1000 + 128) * 2 = 2256.
      AddConstToX86Reg(c, 127, X(r));
      IncX86reg(c, X(r));
      ShiftLeftSignImmed(c, X(r), 1);
      MoveX86regToVariable(c, X(r), A(&variable));
    });
    EXPECT_EQ(variable, (1000u + 128u) << 1) << r;
  }
}

TEST_F(EmittedCode, WideMultiplyDivideAndCarryChains) {
  uint32_t low = 0xFFFFFFFF, high = 7, product[2] = {}, quotient = 0, remainder = 0;
  int32_t dividend = -100;
  Run([&](EmitterContext& c) {
    // 0xFFFFFFFF + 1 leaves 0 and sets the carry, which turns the 7 in high into 8. Nothing that
    // changes flags may be emitted between these two adds.
    AddConstToVariable(c, 1, A(&low));
    AdcConstToVariable(c, 0, A(&high));  // takes the carry out of low
    MoveConstToX86reg(c, 0x80000001, x86_EAX);
    MoveConstToX86reg(c, 6, x86_ECX);
    // The multiply reads EAX implicitly and spreads the 64-bit product over EDX:EAX. 0x80000001 *
    // 6 is 0x300000006, so product[0] is 6 and product[1] is 3.
    MulX86reg(c, x86_ECX);
    MoveX86regToVariable(c, x86_EAX, A(&product[0]));
    MoveX86regToVariable(c, x86_EDX, A(&product[1]));
    MoveVariableToX86reg(c, A(&dividend), x86_EAX);
    // idiv divides EDX:EAX, so the sign of EAX must fill EDX first. EDX still holds 3 from the
    // multiply, and with that the quotient would overflow 32 bits and raise a divide error. The
    // division truncates toward zero as C++ does: -14, remainder -2.
    Cwd(c);
    MoveConstToX86reg(c, 7, x86_EBX);
    idivX86reg(c, x86_EBX);
    MoveX86regToVariable(c, x86_EAX, A(&quotient));
    MoveX86regToVariable(c, x86_EDX, A(&remainder));
  });
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(high, 8u);
  uint64_t expected = uint64_t(0x80000001) * 6;
  EXPECT_EQ(product[0], uint32_t(expected));
  EXPECT_EQ(product[1], uint32_t(expected >> 32));
  EXPECT_EQ(int32_t(quotient), -100 / 7);
  EXPECT_EQ(int32_t(remainder), -100 % 7);
}

TEST_F(EmittedCode, AddressFormsReachTheRightWords) {
  uint32_t memory[16];
  for (uint32_t i = 0; i < 16; ++i) memory[i] = 0x1000 + i;
  uint32_t fromN64Mem = 0, fromPair = 0, fromTable = 0, fromDisp = 0;
  // MemBase is set to the array's address, so guest offset 0 is memory[0] and byte offset 8 is
  // memory[2]. Words start as 0x1000 plus their index, which makes a wrong address visible in the
  // value read.
  Run(
      [&](EmitterContext& c) {
        MoveConstToX86reg(c, 8, x86_ECX);
        MoveN64MemToX86reg(c, x86_ECX, x86_EAX);  // memory[2]
        MoveX86regToVariable(c, x86_EAX, A(&fromN64Mem));
        MoveN64MemDispToX86reg(c, x86_ECX, 4, x86_EAX);  // memory[3]
        MoveX86regToVariable(c, x86_EAX, A(&fromDisp));
        MoveOffsetToX86reg(c, A(memory), x86_EBX);
        MoveX86regPointerToX86reg(c, x86_EBX, x86_ECX, x86_EDX);  // memory[2]
        // fromPair starts at 0, so adding to it yields exactly the word that was loaded.
        AddX86regToVariable(c, x86_EDX, A(&fromPair));
        MoveConstToX86reg(c, 5, x86_ESI);
        // Here the register is an index scaled by 4, not a byte offset: 5 * 4 = 20 bytes into the
        // array.
        MoveVariableDispToX86Reg(c, A(memory), x86_ESI, 4, x86_EDI);  // memory[5]
        MoveX86regToVariable(c, x86_EDI, A(&fromTable));
        MoveConstToN64MemDisp(c, 0xABCD, x86_ECX, 8);  // memory[4]
      },
      1, A(memory));
  EXPECT_EQ(fromN64Mem, 0x1002u);
  EXPECT_EQ(fromDisp, 0x1003u);
  EXPECT_EQ(fromPair, 0x1002u);
  EXPECT_EQ(fromTable, 0x1005u);
  EXPECT_EQ(memory[4], 0xABCDu);
}

using CondMoveFn = void (*)(EmitterContext&, X86Reg, X86Reg);
struct CondMoveCase {
  const char* name;
  CondMoveFn fn;
  std::function<bool(int32_t, int32_t)> holds;
};

// Each operation runs with HasCondMove off and on, and both settings must give the same result for
// the same operands.
TEST_F(EmittedCode, ConditionalMovesAgreeInBothForms) {
  const CondMoveCase ops[] = {
      {"Equal", CondMoveEqual, [](int32_t a, int32_t b) { return a == b; }},
      {"NotEqual", CondMoveNotEqual, [](int32_t a, int32_t b) { return a != b; }},
      {"Greater", CondMoveGreater, [](int32_t a, int32_t b) { return a > b; }},
      {"GreaterEqual", CondMoveGreaterEqual, [](int32_t a, int32_t b) { return a >= b; }},
      {"Less", CondMoveLess, [](int32_t a, int32_t b) { return a < b; }},
      {"LessEqual", CondMoveLessEqual, [](int32_t a, int32_t b) { return a <= b; }},
  };
  // The pairs cover less, equal and greater. Those with -1 also separate signed from unsigned
  // conditions, since -1 read as unsigned would be the larger number.
  const int32_t pairs[][2] = {{1, 2}, {2, 2}, {3, 2}, {-1, 1}, {1, -1}};
  for (const auto& op : ops) {
    for (uint32_t hasCondMove : {0u, 1u}) {
      for (const auto& pair : pairs) {
        int32_t a = pair[0], b = pair[1];
        uint32_t source = 111, result = 222;
        Run(
            [&](EmitterContext& c) {
              MoveVariableToX86reg(c, A(&a), x86_EAX);
              MoveVariableToX86reg(c, A(&source), x86_ECX);
              MoveVariableToX86reg(c, A(&result), x86_EDX);
              // Sets the flags from a - b. It has to come right before the operation under test,
              // which reads those flags.
              CompVariableToX86reg(c, A(&b), x86_EAX);
              // ECX holds 111 and EDX 222. A true condition copies ECX over EDX; a false one must
              // leave 222 in place.
              op.fn(c, x86_ECX, x86_EDX);
              MoveX86regToVariable(c, x86_EDX, A(&result));
            },
            hasCondMove);
        EXPECT_EQ(result, op.holds(a, b) ? 111u : 222u)
            << op.name << " cmov=" << hasCondMove << " a=" << a << " b=" << b;
      }
    }
  }
}

TEST_F(EmittedCode, PatchedJumpsGoWhereTheyWereSet) {
  uint32_t skipped8 = 0, skipped32 = 0, loop8 = 0, loop32 = 0;
  Run([&](EmitterContext& c) {
    MoveConstToVariable(c, 1, A(&skipped8));
    JmpLabel8(c, 0);
    // The displacement is the last byte of the short jump, so it sits one byte behind CodePos
    // right after emission. The address must be taken before anything else is emitted.
    uint8_t* forward8 = c.CodePos - 1;
    MoveConstToVariable(c, 2, A(&skipped8));
    // The target is the current position, past the store of 2, so that store is skipped and the
    // variable keeps 1.
    SetBranch8(forward8, c.CodePos);

    MoveConstToVariable(c, 1, A(&skipped32));
    JmpLabel32(c, 0);
    // The near form ends in a four-byte displacement, hence the step back of 4.
    uint8_t* forward32 = c.CodePos - 4;
    MoveConstToVariable(c, 2, A(&skipped32));
    SetBranch32(forward32, c.CodePos);

    MoveConstToX86reg(c, 5, x86_ECX);
    uint8_t* top8 = c.CodePos;
    AddConstToVariable(c, 3, A(&loop8));
    // The decrement must follow the add, because both set the zero flag and the branch has to test
    // the counter. Starting from 5, the loop body runs five times: 5 * 3 = 15.
    DecX86reg(c, x86_ECX);
    JneLabel8(c, 0);
    SetBranch8(c.CodePos - 1, top8);

    MoveConstToX86reg(c, 4, x86_EDX);
    uint8_t* top32 = c.CodePos;
    AddConstToVariable(c, 10, A(&loop32));
    SubConstFromX86Reg(c, 1, x86_EDX);
    // Jumps back while the signed result of the subtraction is above zero. EDX goes 3, 2, 1, 0, so
    // the body runs four times and adds 40.
    JgLabel32(c, 0);
    SetBranch32(c.CodePos - 4, top32);
  });
  EXPECT_EQ(skipped8, 1u);
  EXPECT_EQ(skipped32, 1u);
  EXPECT_EQ(loop8, 15u);
  EXPECT_EQ(loop32, 40u);
}

TEST_F(EmittedCode, X87LoadsComputesAndStores) {
  double a = 10.0, b = 4.0, sum = 0, difference = 0, quotient = 0, reversed = 0;
  float f = 1.5f, g = 2.25f, fsum = 0;
  int32_t i = 7, isum = 0;
  uint32_t status = 0;
  // Emission-time counter of the x87 stack top, kept modulo 8. Loads and popping stores receive it
  // by reference and update it while emitting; the processor never reads it.
  int top = 0;
  Run([&](EmitterContext& c) {
    fpuLoadQword(c, top, A(&a));
    fpuAddQword(c, A(&b));
    // Silences the error report that the refused store below would cause. The swap and its undoing
    // happen during emission and leave nothing in the generated code.
    ErrorSink previous = SetErrorSink([](const char*) {});
    fpuStoreDwordFromX86Reg(c, top, x86_None, true);  // refused: emits nothing, keeps the count
    SetErrorSink(previous);
    MoveOffsetToX86reg(c, A(&sum), x86_EAX);
    // The sum 10 + 4 is still on the x87 stack after the refused store, so this one must write 14
    // and pop it.
    fpuStoreQwordFromX86Reg(c, top, x86_EAX, true);

    fpuLoadDword(c, top, A(&f));
    fpuAddDword(c, A(&g));
    fpuStoreDword(c, top, A(&fsum), true);

    fpuLoadIntegerDword(c, top, A(&i));
    fpuAddQword(c, A(&b));
    fpuStoreIntegerDword(c, top, A(&isum), true);

    // st(1) = st(1) - st(0) and st(1) / st(0), then pop: a - b and a / b.
    fpuLoadQword(c, top, A(&a));
    fpuLoadQword(c, top, A(&b));
    // After the two loads st(0) is b = 4 and st(1) is a = 10. The result 10 - 4 = 6 goes to st(1),
    // and the pop makes it st(0) for the store that follows.
    fpuSubRegPop(c, 1);
    top = (top + 1) & 7;  // the caller counts the pops of the arithmetic forms
    MoveOffsetToX86reg(c, A(&difference), x86_ECX);
    fpuStoreQwordFromX86Reg(c, top, x86_ECX, true);
    fpuLoadQword(c, top, A(&a));
    fpuLoadQword(c, top, A(&b));
    // Same stack layout as for the subtraction: 10 / 4 = 2.5.
    fpuDivRegPop(c, 1);
    top = (top + 1) & 7;
    MoveOffsetToX86reg(c, A(&quotient), x86_ECX);
    fpuStoreQwordFromX86Reg(c, top, x86_ECX, true);

    fpuLoadQword(c, top, A(&a));
    fpuSubQwordReverse(c, A(&b));  // b - a
    MoveOffsetToX86reg(c, A(&reversed), x86_EDX);
    fpuStoreQwordFromX86Reg(c, top, x86_EDX, true);

    fpuLoadQword(c, top, A(&b));
    fpuComQword(c, A(&a), true);  // b < a sets C0
    // fpuComQword popped a value but wasn't given the counter, so the pop is counted by hand.
    top = (top + 1) & 7;
    // Copies the status word to AX, where C0 is bit 8. The upper half of EAX isn't part of the
    // status, so the check masks a single bit.
    fpuStoreStatus(c);
    MoveX86regToVariable(c, x86_EAX, A(&status));
  });
  EXPECT_EQ(sum, 14.0);
  EXPECT_EQ(fsum, 3.75f);
  EXPECT_EQ(isum, 11);
  EXPECT_EQ(difference, 6.0);
  EXPECT_EQ(quotient, 2.5);
  EXPECT_EQ(reversed, -6.0);
  EXPECT_TRUE(status & 0x0100) << std::hex << status;
  // Nine loads are matched by nine pops, so the counter must be back where it began.
  EXPECT_EQ(top, 0);
}

// value shows which amounts arrived and calls how often a routine was entered, so a skipped or
// doubled call shows up.
struct Counter {
  uint32_t value;
  uint32_t calls;
};

// Kept out of line so that it stays a real function, entered through its address with its argument
// on the stack.
__attribute__((noinline)) void Bump(Counter* counter) {
  counter->value += 5;
  ++counter->calls;
}
__attribute__((noinline)) void AddTo(Counter* counter, uint32_t amount) {
  counter->value += amount;
  ++counter->calls;
}

TEST_F(EmittedCode, CallsReachHostRoutinesWithTheObjectAsFirstArgument) {
  Counter counter{100, 0};
  // The indirect call reads its target from this variable at run time, so the variable must stay
  // alive until Run returns.
  uint32_t routine = RoutineAddress(&AddTo);
  Run([&](EmitterContext& c) {
    // The host ABI wants a 16-byte aligned stack at each call.
    MoveX86RegToX86Reg(c, x86_ESP, x86_EBP);
    // Rounding ESP down drops an unknown number of bytes, so the old value is kept in EBP, which
    // called functions must preserve.
    AndConstToX86Reg(c, 0xFFFFFFF0, x86_ESP);
    // The 12 bytes of padding and the 4-byte argument make 16, which keeps ESP aligned at the
    // first call.
    SubConstFromX86Reg(c, 12, x86_ESP);
    PushImm32(c, A(&counter));
    Call_Direct(c, RoutineAddress(&Bump));
    // The caller removes the arguments after the call, 4 bytes here and 8 after the two-argument
    // call.
    AddConstToX86Reg(c, 4, x86_ESP);

    SubConstFromX86Reg(c, 4, x86_ESP);
    // Arguments are pushed from right to left: the amount goes first, so the object pointer ends
    // up on top as the first argument.
    PushImm32(c, 1000);
    MoveOffsetToX86reg(c, A(&counter), x86_EBX);
    Push(c, x86_EBX);
    Call_Indirect(c, A(&routine));
    AddConstToX86Reg(c, 8, x86_ESP);
    MoveX86RegToX86Reg(c, x86_EBP, x86_ESP);
  });
  // 100 at the start, 5 from Bump and 1000 from AddTo.
  EXPECT_EQ(counter.value, 1105u);
  EXPECT_EQ(counter.calls, 2u);
}

}  // namespace
