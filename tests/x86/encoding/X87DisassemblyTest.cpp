// Every x87 operation with each stack register and each memory form.
#include <gtest/gtest.h>

#include "tests/x86/encoding/Disassembly.h"
#include "x86/Emitter.h"

namespace {

// Checks the text that x87 instructions disassemble to, by pairing calls to the emitters with the
// Intel-syntax line expected for them. Constant tables hold function pointers next to text
// patterns, and the tests walk those tables, fill {n} or {m} with a concrete operand and add
// label, expected text and a small emitting lambda to a Disassembly. ExpectDecodes then judges the
// whole batch at the end of the test, so an entry added after that call would go unchecked.
constexpr uint32_t kVar = 0x00401230;
// Register numbers as X() and R32() take them. Register 7 is used with a displacement but not as a
// plain [reg] base, so the two lists can't be merged.
const int kPlainBases[] = {1, 2, 3, 4, 5, 6};
const int kDispBases[] = {1, 2, 3, 4, 5, 6, 7};


// {n} the stack index
using StackFn = void (*)(EmitterContext&, int);
struct StackCase { const char* name; StackFn fn; const char* pattern; };
// The popping arithmetic forms write to st(n) and the others to st(0), which is why the operand
// order flips between "fadd st,st({n})" and "faddp st({n}),st".
const StackCase kStack[] = {
    {"fpuExchange", fpuExchange, "fxch st({n})"},
    {"fpuFree", fpuFree, "ffree st({n})"},
    {"fpuAddReg", fpuAddReg, "fadd st,st({n})"},
    {"fpuAddRegPop", fpuAddRegPop, "faddp st({n}),st"},
    {"fpuSubReg", fpuSubReg, "fsub st,st({n})"},
    {"fpuSubRegPop", fpuSubRegPop, "fsubp st({n}),st"},
    {"fpuMulReg", fpuMulReg, "fmul st,st({n})"},
    {"fpuMulRegPop", fpuMulRegPop, "fmulp st({n}),st"},
    {"fpuDivReg", fpuDivReg, "fdiv st,st({n})"},
    {"fpuDivRegPop", fpuDivRegPop, "fdivp st({n}),st"},
};

TEST(X87Disassembly, StackRegisterFormsTakeEveryRegister) {
  Disassembly d;
  for (int n = 0; n < 8; ++n) {
    std::string index = std::to_string(n);
    for (const auto& op : kStack) {
      // With n = 3 the fpuFree row gives the label "fpuFree 3" and the text "ffree st(3)". The
      // table row can be captured by reference because it has static lifetime, while n is copied
      // because it changes with the loop.
      d.Add(std::string(op.name) + " " + index, Fill(op.pattern, {{'n', index}}),
            [&op, n](EmitterContext& c) { op.fn(c, n); });
    }
    // The load also takes a stack-top counter, so it doesn't fit StackFn and stands outside the
    // table. The counter is a throwaway here; its value isn't tested.
    d.Add("fpuLoadReg", "fld st(" + index + ")", [n](EmitterContext& c) {
      int top = 0;
      fpuLoadReg(c, top, n);
    });
    // The last argument chooses between compare and compare-and-pop, so both settings are added
    // for each index.
    d.Add("fpuComReg", "fcom st(" + index + ")", [n](EmitterContext& c) { fpuComReg(c, n, false); });
    d.Add("fpuComReg pop", "fcomp st(" + index + ")", [n](EmitterContext& c) { fpuComReg(c, n, true); });
  }
  ExpectDecodes(d);
}

// Each memory operation in its three address forms: {m} stands for the
// variable, [reg] or [reg + MemBase] as the operation takes it.
using LoadVarFn = void (*)(EmitterContext&, int&, uint32_t);
using LoadRegFn = void (*)(EmitterContext&, int&, X86Reg);
using StoreVarFn = void (*)(EmitterContext&, int&, uint32_t, bool);
using StoreRegFn = void (*)(EmitterContext&, int&, X86Reg, bool);
using ArithVarFn = void (*)(EmitterContext&, uint32_t);
using ArithRegFn = void (*)(EmitterContext&, X86Reg);
using CompVarFn = void (*)(EmitterContext&, uint32_t, bool);
using CompRegFn = void (*)(EmitterContext&, X86Reg, bool);

// The int& parameter is the stack-top counter. A null n64Mem means the table has no guest-memory
// form for that load; variable and pointer are called without a test and must be set.
struct LoadCase { const char* text; LoadVarFn variable; LoadRegFn pointer; LoadRegFn n64Mem; };
const LoadCase kLoads[] = {
    {"fld DWORD PTR {m}", fpuLoadDword, fpuLoadDwordFromX86Reg, fpuLoadDwordFromN64Mem},
    {"fld QWORD PTR {m}", fpuLoadQword, fpuLoadQwordFromX86Reg, fpuLoadQwordFromN64Mem},
    {"fild DWORD PTR {m}", fpuLoadIntegerDword, fpuLoadIntegerDwordFromX86Reg, fpuLoadIntDwordFromN64Mem},
    {"fild QWORD PTR {m}", fpuLoadIntegerQword, fpuLoadIntegerQwordFromX86Reg, nullptr},
};
// text: the non-popping form ("" when there is none), popText: the popping form.
struct StoreCase { const char* text; const char* popText; StoreVarFn variable; StoreRegFn pointer; StoreRegFn n64Mem; };
// A null variable or n64Mem skips that address form, but pointer is called unchecked. The 64-bit
// integer row has no plain text because x87 offers that store only as fistp.
const StoreCase kStores[] = {
    {"fst DWORD PTR {m}", "fstp DWORD PTR {m}", fpuStoreDword, fpuStoreDwordFromX86Reg, fpuStoreDwordToN64Mem},
    {"fst QWORD PTR {m}", "fstp QWORD PTR {m}", nullptr, fpuStoreQwordFromX86Reg, nullptr},
    {"fist DWORD PTR {m}", "fistp DWORD PTR {m}", fpuStoreIntegerDword, fpuStoreIntegerDwordFromX86Reg, nullptr},
    {"", "fistp QWORD PTR {m}", fpuStoreIntegerQword, fpuStoreIntegerQwordFromX86Reg, nullptr},
};
// These take no stack-top counter, since arithmetic with a memory operand neither pushes nor pops.
// Only pointer may be null.
struct ArithCase { const char* text; ArithVarFn variable; ArithRegFn pointer; };
// The reversed rows swap the operands: fsub computes st(0) - m, fsubr computes m - st(0), and fdiv
// and fdivr differ in the same way.
const ArithCase kArith[] = {
    {"fadd DWORD PTR {m}", fpuAddDword, fpuAddDwordRegPointer},
    {"fadd QWORD PTR {m}", fpuAddQword, fpuAddQwordRegPointer},
    {"fsub DWORD PTR {m}", fpuSubDword, fpuSubDwordRegPointer},
    {"fsub QWORD PTR {m}", fpuSubQword, fpuSubQwordRegPointer},
    {"fsubr DWORD PTR {m}", fpuSubDwordReverse, nullptr},
    {"fsubr QWORD PTR {m}", fpuSubQwordReverse, nullptr},
    {"fmul DWORD PTR {m}", fpuMulDword, fpuMulDwordRegPointer},
    {"fmul QWORD PTR {m}", fpuMulQword, fpuMulQwordRegPointer},
    {"fdiv DWORD PTR {m}", fpuDivDword, fpuDivDwordRegPointer},
    {"fdiv QWORD PTR {m}", fpuDivQword, fpuDivQwordRegPointer},
    {"fdivr DWORD PTR {m}", fpuDivDwordReverse, nullptr},
    {"fdivr QWORD PTR {m}", fpuDivQwordReverse, nullptr},
};
// Holds just the operand width, because the mnemonic depends on the pop flag and is put together
// in the test.
struct CompCase { const char* width; CompVarFn variable; CompRegFn pointer; };
const CompCase kCompares[] = {
    {"DWORD", fpuComDword, fpuComDwordRegPointer},
    {"QWORD", fpuComQword, fpuComQwordRegPointer},
};

TEST(X87Disassembly, MemoryFormsAddressVariablesPointersAndGuestMemory) {
  Disassembly d;
  const std::string var = "ds:" + Hex(kVar);
  auto at = [](int a) { return "[" + R32(a) + "]"; };
  // The displacement is fixed in the expected text, so the context passed to the lambdas must
  // carry 0x10000000 as its MemBase.
  auto n64 = [](int a) { return "[" + R32(a) + "+0x10000000]"; };
  auto with = [](const char* text, const std::string& m) { return Fill(text, {{'m', m}}); };

  for (const auto& op : kLoads) {
    d.Add(op.text, with(op.text, var), [&op](EmitterContext& c) { int top = 0; op.variable(c, top, kVar); });
    for (int a : kPlainBases) {
      d.Add(op.text, with(op.text, at(a)), [&op, a](EmitterContext& c) { int top = 0; op.pointer(c, top, X(a)); });
    }
    for (int a : kDispBases) {
      // The pointer is the same for the whole loop, so a null one ends it on the first pass.
      if (!op.n64Mem) break;
      d.Add(op.text, with(op.text, n64(a)), [&op, a](EmitterContext& c) { int top = 0; op.n64Mem(c, top, X(a)); });
    }
  }
  for (const auto& op : kStores) {
    for (bool pop : {false, true}) {
      const char* text = pop ? op.popText : op.text;
      // An empty pattern marks a form that doesn't exist, so the 64-bit integer store is tested
      // only with pop = true.
      if (!*text) continue;
      if (op.variable) {
        d.Add(text, with(text, var), [&op, pop](EmitterContext& c) { int top = 0; op.variable(c, top, kVar, pop); });
      }
      for (int a : kPlainBases) {
        d.Add(text, with(text, at(a)), [&op, a, pop](EmitterContext& c) { int top = 0; op.pointer(c, top, X(a), pop); });
      }
      for (int a : kDispBases) {
        if (!op.n64Mem) break;
        d.Add(text, with(text, n64(a)), [&op, a, pop](EmitterContext& c) { int top = 0; op.n64Mem(c, top, X(a), pop); });
      }
    }
  }
  for (const auto& op : kArith) {
    d.Add(op.text, with(op.text, var), [&op](EmitterContext& c) { op.variable(c, kVar); });
    for (int a : kPlainBases) {
      if (!op.pointer) break;
      d.Add(op.text, with(op.text, at(a)), [&op, a](EmitterContext& c) { op.pointer(c, X(a)); });
    }
  }
  for (const auto& op : kCompares) {
    for (bool pop : {false, true}) {
      // For the DWORD row this gives "fcom DWORD PTR {m}" and then "fcomp DWORD PTR {m}". The
      // unfilled pattern also serves as the label, so the entries for different registers share
      // it.
      std::string text = std::string(pop ? "fcomp " : "fcom ") + op.width + " PTR {m}";
      d.Add(text, with(text.c_str(), var), [&op, pop](EmitterContext& c) { op.variable(c, kVar, pop); });
      for (int a : kPlainBases) {
        d.Add(text, with(text.c_str(), at(a)), [&op, a, pop](EmitterContext& c) { op.pointer(c, X(a), pop); });
      }
    }
  }
  d.Add("fpuLoadControl", "fldcw WORD PTR " + var, [](EmitterContext& c) { fpuLoadControl(c, kVar); });
  // The fn prefix marks the form that doesn't first wait for pending floating-point exceptions;
  // fnstsw in the next test is the same kind.
  d.Add("fpuStoreControl", "fnstcw WORD PTR " + var, [](EmitterContext& c) { fpuStoreControl(c, kVar); });
  ExpectDecodes(d);
}

TEST(X87Disassembly, OperandFreeForms) {
  Disassembly d;
  d.Add("fpuAbs", "fabs", [](EmitterContext& c) { fpuAbs(c); });
  d.Add("fpuNeg", "fchs", [](EmitterContext& c) { fpuNeg(c); });
  d.Add("fpuRound", "frndint", [](EmitterContext& c) { fpuRound(c); });
  d.Add("fpuSqrt", "fsqrt", [](EmitterContext& c) { fpuSqrt(c); });
  d.Add("fpuStoreStatus", "fnstsw ax", [](EmitterContext& c) { fpuStoreStatus(c); });
  // Moving the stack pointer changes the top, so these two take the counter while the other
  // operand-free forms don't.
  d.Add("fpuDecStack", "fdecstp", [](EmitterContext& c) { int top = 0; fpuDecStack(c, top); });
  d.Add("fpuIncStack", "fincstp", [](EmitterContext& c) { int top = 0; fpuIncStack(c, top); });
  ExpectDecodes(d);
}

}  // namespace
