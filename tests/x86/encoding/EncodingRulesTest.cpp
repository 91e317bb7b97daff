// The bytes the encoding rules promise, the refusals of operands a form
// cannot encode, the jump fix-ups and the caller's x87 stack-top counter.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/DisplayError.h"
#include "x86/Emitter.h"

namespace {

// The four bytes all differ, so a little-endian address can be recognised in the expected bytes as
// 78 56 34 12, and a swapped or shortened one would not match.
constexpr uint32_t kVar = 0x12345678;
using Bytes = std::vector<uint8_t>;

// Texts received by the error sink, in order of arrival. It sits at namespace scope because
// Collect is a plain function with no object to reach; SetUp clears it, and loops that count
// messages must clear it again on every pass.
std::vector<std::string> shown;
// Stores the text as a std::string of its own, so the tests can compare it after the caller's
// pointer has gone out of use.
void Collect(const char* text) { shown.emplace_back(text); }

// Gives each test a context that writes into a small local buffer, and routes the emitter's error
// texts into `shown` while the test runs. GoogleTest builds a new fixture object for every test,
// so a change to c_, such as HasCondMove, does not reach the next one.
class EncodingRules : public ::testing::Test {
 protected:
  // Prepares the three things the tests observe: the list of shown texts, the buffer contents and
  // the write position. An emit call made before CodePos is set would have no place to write.
  void SetUp() override {
    shown.clear();
    // Keeps the sink that was installed before, so that TearDown can put it back.
    previous_ = SetErrorSink(Collect);
    // A filler byte other than zero makes an unwanted write visible: the refusal test looks for
    // 0xEE at the start of the buffer after each refused operation.
    std::memset(buffer_, 0xEE, sizeof buffer_);
    // The operations write at CodePos and move it forward, so the distance from buffer_ to CodePos
    // is the length emitted so far.
    c_.CodePos = buffer_;
    // The same base that Disassembly::Add uses by default. It matters to the N64Mem operations,
    // which the refusal and stack-top tests call; the byte sequences expected in this file do not
    // contain it.
    c_.MemBase = 0x10000000;
  }
  // GoogleTest calls this even after a failed ASSERT has left the test body early, so Collect does
  // not stay installed for tests of other suites in the same program.
  void TearDown() override { SetErrorSink(previous_); }

  // Rewinds to the start of the buffer, runs the operation and returns the bytes between the start
  // and the new CodePos. An operation that emits nothing gives an empty vector. The buffer is not
  // refilled, so older bytes may remain behind CodePos, but they are not part of the result. One
  // call must not emit more than the 64 bytes of buffer_.
  Bytes Emitted(const std::function<void(EmitterContext&)>& emit) {
    c_.CodePos = buffer_;
    emit(c_);
    return Bytes(buffer_, c_.CodePos);
  }

  // Holds the output of one Emitted call or one table step at a time, since each of them starts
  // again at the first byte.
  uint8_t buffer_[64];
  // Shared by all Emitted calls of a test: CodePos is rewound each time, while other settings stay
  // as the test last left them.
  EmitterContext c_;
  // The sink to restore; it is filled by SetUp and read by TearDown.
  ErrorSink previous_ = nullptr;
};

// Turns a loop counter into a register. The numbers 1 to 8 run EAX, EBX, ECX, EDX, ESI, EDI, EBP,
// ESP, which is not the processor's own order, so a number must not be used directly as an
// encoding field.
X86Reg X(int r) { return static_cast<X86Reg>(r); }

// Checks both edges of the signed byte range, -128 to 127. Opcode 0x83 carries one byte that the
// processor sign-extends, while 0x81 carries four. The edge matters because a value outside the
// range would change its meaning in the short form.
TEST_F(EncodingRules, RegisterImmediatesTakeTheShortFormExactlyWhenTheyFitInASignedByte) {
  // 127 is the largest value for the short form. In 0xC0 the top two bits select a register
  // operand, the middle field 0 selects ADD and the low field 0 is EAX.
  EXPECT_EQ(Emitted([](EmitterContext& c) { AddConstToX86Reg(c, 127, x86_EAX); }), (Bytes{0x83, 0xC0, 0x7F}));
  // As a single byte, 128 would be 0x80 and the processor would extend it to -128, so the
  // four-byte immediate is required.
  EXPECT_EQ(Emitted([](EmitterContext& c) { AddConstToX86Reg(c, 128, x86_EAX); }),
            (Bytes{0x81, 0xC0, 0x80, 0x00, 0x00, 0x00}));
  // The constant arrives as 0xFFFFFF80. Its low byte 0x80 sign-extends back to the same value, so
  // the unsigned parameter type must not keep it from the short form.
  EXPECT_EQ(Emitted([](EmitterContext& c) { AddConstToX86Reg(c, uint32_t(-128), x86_EAX); }),
            (Bytes{0x83, 0xC0, 0x80}));
  // -129 is 0xFFFFFF7F. Its low byte 0x7F would extend to 127, hence the long form with the bytes
  // 7F FF FF FF.
  EXPECT_EQ(Emitted([](EmitterContext& c) { AddConstToX86Reg(c, uint32_t(-129), x86_ECX); }),
            (Bytes{0x81, 0xC1, 0x7F, 0xFF, 0xFF, 0xFF}));
  // Variables keep the full immediate even for small values.
  EXPECT_EQ(Emitted([](EmitterContext& c) { AddConstToVariable(c, 1, kVar); }),
            (Bytes{0x81, 0x05, 0x78, 0x56, 0x34, 0x12, 0x01, 0x00, 0x00, 0x00}));
  // This operation is the exception among the variable forms checked here: its constant is one
  // sign-extended byte, so -1 is stored as 0xFF and adds 0xFFFFFFFF plus the carry.
  EXPECT_EQ(Emitted([](EmitterContext& c) { AdcConstToVariable(c, -1, kVar); }),
            (Bytes{0x83, 0x15, 0x78, 0x56, 0x34, 0x12, 0xFF}));
  // All the operands above can be encoded, so not one of the calls may have shown a text.
  EXPECT_TRUE(shown.empty());
}

// Pins the length as well as the value: C7, a ModRM byte and four immediate bytes for every
// register. x86 also offers a five-byte MOV and a two-byte XOR for zero, and switching to either
// would fail here.
TEST_F(EncodingRules, ConstantLoadsAlwaysUseTheSixByteForm) {
  // Indexed by register number, so entry 0 is only a placeholder. Each value is 0xC0 plus the
  // processor's number for that register: register 2 is EBX, which the processor numbers 3, giving
  // 0xC3.
  const uint8_t modrm[] = {0, 0xC0, 0xC3, 0xC1, 0xC2, 0xC6, 0xC7, 0xC5, 0xC4};
  for (int r = 1; r <= 8; ++r) {
    // Zero is the value most likely to be given a shorter encoding, so it is the one used to show
    // that all four immediate bytes are still written.
    EXPECT_EQ(Emitted([r](EmitterContext& c) { MoveConstToX86reg(c, 0, X(r)); }),
              (Bytes{0xC7, modrm[r], 0, 0, 0, 0}))
        << r;
    // An address is loaded with the same instruction as a constant; it appears as the immediate
    // itself and no memory is read.
    EXPECT_EQ(Emitted([r](EmitterContext& c) { MoveOffsetToX86reg(c, kVar, X(r)); }),
              (Bytes{0xC7, modrm[r], 0x78, 0x56, 0x34, 0x12}))
        << r;
  }
}

// TEST with EAX has an opcode of its own, A9, which needs no ModRM byte and saves one byte. Other
// registers go through F7 with the register in the ModRM byte.
TEST_F(EncodingRules, TestOnEaxHasItsShortForm) {
  // The immediate keeps four bytes although 0x80 is small, because TEST has no form with a
  // sign-extended byte.
  EXPECT_EQ(Emitted([](EmitterContext& c) { TestConstToX86Reg(c, 0x80, x86_EAX); }),
            (Bytes{0xA9, 0x80, 0, 0, 0}));
  // For ECX the same constant takes six bytes: F7, then 0xC1 naming the register, then the
  // immediate.
  EXPECT_EQ(Emitted([](EmitterContext& c) { TestConstToX86Reg(c, 0x80, x86_ECX); }),
            (Bytes{0xF7, 0xC1, 0x80, 0, 0, 0}));
}

// In a SIB byte the index code of ESP means that there is no index. The register and its
// multiplier then have no effect on the address, and the operation is expected to emit this form
// instead of refusing it.
TEST_F(EncodingRules, EspAsScaledIndexAddressesTheVariableAlone) {
  // SIB 0xA5 splits into scale 4, index code 4 (none) and base code 5, which under this ModRM byte
  // means a plain 32-bit displacement. The address read is therefore kVar itself.
  EXPECT_EQ(Emitted([](EmitterContext& c) { MoveVariableDispToX86Reg(c, kVar, x86_ESP, 4, x86_EAX); }),
            (Bytes{0x8B, 0x04, 0xA5, 0x78, 0x56, 0x34, 0x12}));
  // The contrast case with a real index: 0xCD is scale 8, index ECX and no base, so the address is
  // ECX*8 + kVar, and 0x14 names EDX as the destination.
  EXPECT_EQ(Emitted([](EmitterContext& c) { MoveVariableDispToX86Reg(c, kVar, x86_ECX, 8, x86_EDX); }),
            (Bytes{0x8B, 0x14, 0xCD, 0x78, 0x56, 0x34, 0x12}));
}

// Without CMOV the same effect comes from a jump on the opposite condition over a plain MOV.
// Neither instruction changes the flags, so code that follows can still test them, just as after a
// CMOV.
TEST_F(EncodingRules, ConditionalMoveFallbackJumpsOverTheMove) {
  // Zero selects the fallback. The setting lives in the fixture's context, so it holds until it is
  // set again below.
  c_.HasCondMove = 0;
  // 0x7E is JLE, the opposite of "greater", and 0x02 is the length of the MOV that it skips. 8B C1
  // copies ECX into EAX, so the first register argument is the source.
  EXPECT_EQ(Emitted([](EmitterContext& c) { CondMoveGreater(c, x86_ECX, x86_EAX); }),
            (Bytes{0x7E, 0x02, 0x8B, 0xC1}));
  c_.HasCondMove = 1;
  // With CMOV available the four bytes shrink to three, and the ModRM byte 0xC1 is the same as in
  // the MOV.
  EXPECT_EQ(Emitted([](EmitterContext& c) { CondMoveGreater(c, x86_ECX, x86_EAX); }), (Bytes{0x0F, 0x4F, 0xC1}));
}

// A relative call is five bytes long and its displacement is added to the address after it. A
// target 0x105 past the first byte therefore gives 0x105 - 5 = 0x100, stored as 00 01 00 00.
TEST_F(EncodingRules, CallDisplacementCountsFromTheNextInstruction) {
  // CodePos has to be read inside the lambda: Emitted has rewound it by then and the call has not
  // been written yet, so it is the address of the call's own first byte.
  Bytes bytes = Emitted([](EmitterContext& c) { Call_Direct(c, HostAddress(c.CodePos) + 0x105); });
  EXPECT_EQ(bytes, (Bytes{0xE8, 0x00, 0x01, 0x00, 0x00}));
}

// SetBranch8 fills in a one-byte displacement that was emitted earlier. The test covers the two
// extreme distances that fit, the first one beyond each of them, and what stays in place when the
// patch is refused.
TEST_F(EncodingRules, ShortBranchIsPatchedOnlyWithinReach) {
  // The patched byte lies in the middle, so that every target is inside the array: the distances
  // from -129 to 130 reach from code + 72 to code + 331.
  uint8_t code[400];
  uint8_t* at = code + 200;
  // A distance counted from the byte after the displacement, and whether a signed byte can hold
  // it.
  struct Reach { int distance; bool fits; };
  for (Reach reach : {Reach{127, true}, Reach{-128, true}, Reach{0, true}, Reach{128, false}, Reach{130, false},
                      Reach{-129, false}}) {
    // Each pass checks the number of texts, so those of the pass before must be gone.
    shown.clear();
    *at = 0x5A;
    // The processor adds the displacement to the address after the displacement byte, hence the
    // extra 1. For a distance of 0 the target is at + 1, the very next instruction.
    SetBranch8(at, at + 1 + reach.distance);
    if (reach.fits) {
      // The cast through int8_t gives the stored pattern; -128, for example, becomes 0x80.
      EXPECT_EQ(*at, uint8_t(int8_t(reach.distance))) << reach.distance;
      EXPECT_TRUE(shown.empty()) << reach.distance;
    } else {
      // The old byte must survive. None of the refused distances has 0x5A as its low byte, so a
      // truncated write would be noticed: 128 would leave 0x80 and -129 would leave 0x7F.
      EXPECT_EQ(*at, 0x5A) << reach.distance;
      // This has to be an ASSERT because the next line reads the first element, which does not
      // exist if no text was shown.
      ASSERT_EQ(shown.size(), 1u) << reach.distance;
      // The text ends with the distance in decimal, sign included, so -129 appears as written.
      EXPECT_EQ(shown[0], "SetBranch8\nJump distance out of range: " + std::to_string(reach.distance));
    }
  }
}

// The four-byte counterpart of the test above. The distances used are zero, a jump back onto the
// field itself, and about one mebibyte each way.
TEST_F(EncodingRules, NearBranchTakesAnyDistance) {
  // Three mebibytes leave room for both long targets. With the field just past the first mebibyte,
  // the lowest target is offset 8 and the highest is 2 MiB + 7.
  std::vector<uint8_t> code(3 << 20);
  // The extra 3 puts the field at an odd offset, as happens to displacements in real code, where
  // they follow opcodes of varying length.
  uint8_t* at = code.data() + (1 << 20) + 3;
  for (ptrdiff_t distance : {ptrdiff_t(0), ptrdiff_t(-4), ptrdiff_t(1 << 20), -ptrdiff_t(1 << 20) + 1}) {
    // The distance counts from the end of the four-byte field, so -4 makes the target equal to the
    // field's own address.
    SetBranch32(at, at + 4 + distance);
    int32_t written;
    // The field need not be aligned for an int32_t, so it is copied out rather than read through a
    // cast pointer.
    std::memcpy(&written, at, 4);
    EXPECT_EQ(written, distance);
  }
  // No distance in this list may be reported as out of range.
  EXPECT_TRUE(shown.empty());
}

// Each case gives an operand its form cannot encode: the text is shown once
// and the buffer is left exactly as it was.
struct Refusal {
  // The exact text expected, compared as a whole. Its first line may name a related operation
  // instead of the one called: AddX86regToVariable, for instance, is expected to show
  // AddVariableToX86reg.
  const char* text;
  // Makes the one refused call. It works on a copy of the fixture's context, so it may change
  // settings such as HasCondMove freely.
  std::function<void(EmitterContext&)> emit;
};

// Two values outside the register range 1 to 8: the enumerator for no register, and the first
// number past the last register.
const X86Reg kNone = x86_None, kNine = X(9);

// Builds the table of refused calls. Operations that keep an x87 stack counter get a local one,
// since only the text and the buffer are checked here; the stack-top test looks at the counter. A
// new entry must be refused before its first byte is written and must show exactly one text.
std::vector<Refusal> Refusals() {
  // Many valid registers are refused because of the encoding. Only the first four have a low byte,
  // so ESI, EDI, EBP and ESP fail as byte operands. Without a displacement, EBP's code as a base
  // means a bare 32-bit address. ESP's code as an index means no index, and as a plain base it
  // asks for a SIB byte.
  return {
      {"AddVariableToX86reg\nUnknown x86 Register", [](EmitterContext& c) { AddVariableToX86reg(c, kVar, kNone); }},
      {"AddVariableToX86reg\nUnknown x86 Register", [](EmitterContext& c) { AddX86regToVariable(c, kNine, kVar); }},
      {"AddVariableToX86reg\nUnknown x86 Register", [](EmitterContext& c) { AdcX86regToVariable(c, kNone, kVar); }},
      {"AdcVariableToX86reg\nUnknown x86 Register", [](EmitterContext& c) { AdcVariableToX86reg(c, kVar, kNine); }},
      {"And\nInvalid x86 multiplier",
       [](EmitterContext& c) { AndVariableDispToX86Reg(c, kVar, x86_ECX, 3, x86_EAX); }},
      {"CompConstToX86reg\nUnknown x86 Register", [](EmitterContext& c) { CompConstToX86reg(c, 1, kNone); }},
      {"Unknown x86 Register", [](EmitterContext& c) { CompX86regToVariable(c, kNine, kVar); }},
      {"Unknown x86 Register", [](EmitterContext& c) { CompVariableToX86reg(c, kVar, kNone); }},
      {"DecX86reg\nUnknown x86 Register", [](EmitterContext& c) { DecX86reg(c, kNone); }},
      {"IncX86reg\nUnknown x86 Register", [](EmitterContext& c) { IncX86reg(c, kNine); }},
      {"divX86reg\nUnknown x86 Register", [](EmitterContext& c) { divX86reg(c, kNone); }},
      {"idivX86reg\nUnknown x86 Register", [](EmitterContext& c) { idivX86reg(c, kNine); }},
      {"imulX86reg\nUnknown x86 Register", [](EmitterContext& c) { imulX86reg(c, kNone); }},
      {"MulX86reg\nUnknown x86 Register", [](EmitterContext& c) { MulX86reg(c, kNine); }},
      {"NegateX86reg\nUnknown x86 Register", [](EmitterContext& c) { NegateX86reg(c, kNone); }},
      {"JmpDirectReg\nUnknown x86 Register", [](EmitterContext& c) { JmpDirectReg(c, kNine); }},
      {"JumpX86Reg: Unknown reg", [](EmitterContext& c) { JumpX86Reg(c, kNone); }},
      {"LEA\nUnknown x86 Register", [](EmitterContext& c) { LeaX86regScaled(c, x86_ECX, 4, kNone); }},
      {"LEA\nUnknown x86 Register", [](EmitterContext& c) { LeaX86regScaled(c, kNine, 4, x86_EAX); }},
      {"LEA\nInvalid x86 multiplier", [](EmitterContext& c) { LeaX86regScaled(c, x86_ECX, 1, x86_EAX); }},
      {"LEA\nInvalid x86 multiplier", [](EmitterContext& c) { LeaX86regScaled(c, x86_ECX, 3, x86_EAX); }},
      {"LEA\nESP is invalid", [](EmitterContext& c) { LeaX86regScaled(c, x86_ESP, 2, x86_EAX); }},
      {"LeaSourceAndOffset\nUnknown x86 Register",
       [](EmitterContext& c) { LeaSourceAndOffset(c, x86_ESP, 4, x86_EAX); }},
      {"LeaSourceAndOffset\nUnknown x86 Register",
       [](EmitterContext& c) { LeaSourceAndOffset(c, x86_EAX, 4, kNone); }},
      {"MoveConstByteToN64Mem\nUnknown x86 Register",
       [](EmitterContext& c) { MoveConstByteToN64Mem(c, 1, x86_ESP); }},
      {"MoveConstToN64Mem\nUnknown x86 Register", [](EmitterContext& c) { MoveConstToN64Mem(c, 1, x86_ESP); }},
      {"MoveConstToN64Mem\nUnknown x86 Register", [](EmitterContext& c) { MoveConstToN64MemDisp(c, 1, kNone, 4); }},
      {"MoveConstToN64Mem\nUnknown x86 Register",
       [](EmitterContext& c) { MoveConstToN64MemDisp32(c, 1, x86_ESP, 4); }},
      {"MoveConstToN64Mem\nUnknown x86 Register", [](EmitterContext& c) { MoveConstHalfToN64Mem(c, 1, kNine); }},
      {"MoveConstToX86regPointer\nUnhandled x86 Register",
       [](EmitterContext& c) { MoveConstToX86regPointer(c, 1, x86_EBP, x86_EAX); }},
      {"MoveConstToX86regPointer\nUnhandled x86 Register",
       [](EmitterContext& c) { MoveConstToX86regPointer(c, 1, x86_ESP, x86_EAX); }},
      {"MoveConstToX86regPointer\nUnhandled x86 Register",
       [](EmitterContext& c) { MoveConstToX86regPointer(c, 1, x86_EAX, x86_ESP); }},
      {"MoveConstToX86regPointer\nUnhandled x86 Register",
       [](EmitterContext& c) { MoveConstHalfToX86regPointer(c, 1, x86_EBP, x86_ECX); }},
      {"MoveConstByteToX86regPointer\nUnhandled x86 Register",
       [](EmitterContext& c) { MoveConstByteToX86regPointer(c, 1, x86_ESP, x86_ECX); }},
      {"MoveConstToX86reg\nUnknown x86 Register", [](EmitterContext& c) { MoveConstToX86reg(c, 1, kNone); }},
      {"MoveConstToX86reg\nUnknown x86 Register", [](EmitterContext& c) { MoveConstToX86reg(c, 1, kNine); }},
      {"MoveN64MemToX86regByte\nInvalid x86 Register",
       [](EmitterContext& c) { MoveN64MemToX86regByte(c, x86_EAX, x86_ESI); }},
      {"MoveSxN64MemToX86regByte\nInvalid x86 Register",
       [](EmitterContext& c) { MoveSxN64MemToX86regByte(c, x86_ESP, x86_EAX); }},
      {"MoveZxN64MemToX86regByte\nInvalid x86 Register",
       [](EmitterContext& c) { MoveZxN64MemToX86regByte(c, x86_EAX, kNone); }},
      {"MoveZxByteX86regPointerToX86reg\nUnhandled x86 Register",
       [](EmitterContext& c) { MoveZxByteX86regPointerToX86reg(c, x86_EBP, x86_EAX, x86_EAX); }},
      {"MoveZxByteX86regPointerToX86reg\nUnhandled x86 Register",
       [](EmitterContext& c) { MoveSxByteX86regPointerToX86reg(c, x86_ESP, x86_EAX, x86_EAX); }},
      {"MoveZxHalfX86regPointerToX86reg\nUnhandled x86 Register",
       [](EmitterContext& c) { MoveZxHalfX86regPointerToX86reg(c, x86_EAX, x86_ESP, x86_EAX); }},
      {"MoveZxHalfX86regPointerToX86reg\nUnhandled x86 Register",
       [](EmitterContext& c) { MoveSxHalfX86regPointerToX86reg(c, x86_EBP, x86_EAX, x86_EAX); }},
      {"MoveSxVariableToX86regHalf\nUnknown x86 Register",
       [](EmitterContext& c) { MoveSxVariableToX86regHalf(c, kVar, kNone); }},
      {"MoveSxVariableToX86regHalf\nUnknown x86 Register",
       [](EmitterContext& c) { MoveSxVariableToX86regByte(c, kVar, kNine); }},
      {"MoveZxVariableToX86regHalf\nUnknown x86 Register",
       [](EmitterContext& c) { MoveZxVariableToX86regHalf(c, kVar, kNone); }},
      {"MoveZxVariableToX86regHalf\nUnknown x86 Register",
       [](EmitterContext& c) { MoveZxVariableToX86regByte(c, kVar, kNine); }},
      {"MoveVariableToX86reg\nUnknown x86 Register", [](EmitterContext& c) { MoveVariableToX86reg(c, kVar, kNone); }},
      {"MoveVariableToX86reg\nUnknown x86 Register",
       [](EmitterContext& c) { MoveVariableToX86regHalf(c, kVar, kNine); }},
      {"Move\nInvalid x86 multiplier",
       [](EmitterContext& c) { MoveVariableDispToX86Reg(c, kVar, x86_ECX, 3, x86_EAX); }},
      {"Move\nInvalid x86 multiplier",
       [](EmitterContext& c) { MoveVariableDispToX86Reg(c, kVar, x86_ECX, 0, x86_EAX); }},
      {"MoveVariableToX86regByte\nUnknown x86 Register",
       [](EmitterContext& c) { MoveVariableToX86regByte(c, kVar, x86_EDI); }},
      {"MoveX86regByteToVariable\nUnknown x86 Register",
       [](EmitterContext& c) { MoveX86regByteToVariable(c, x86_EBP, kVar); }},
      {"MoveX86regByteToX86regPointer\nUnhandled x86 Register",
       [](EmitterContext& c) { MoveX86regByteToX86regPointer(c, x86_EAX, x86_EBP, x86_ECX); }},
      {"MoveX86regByteToX86regPointer\nUnhandled x86 Register",
       [](EmitterContext& c) { MoveX86regByteToX86regPointer(c, x86_ESI, x86_EAX, x86_ECX); }},
      {"MoveX86regToX86regPointer\nUnhandled x86 Register",
       [](EmitterContext& c) { MoveX86regToX86regPointer(c, x86_EAX, x86_ESP, x86_ECX); }},
      {"MoveX86regToVariable\nUnknown x86 Register", [](EmitterContext& c) { MoveX86regToVariable(c, kNone, kVar); }},
      {"MoveX86regToVariable\nUnknown x86 Register",
       [](EmitterContext& c) { MoveX86regHalfToVariable(c, kNine, kVar); }},
      {"MoveX86regHalfToX86regPointer\nUnhandled x86 Register",
       [](EmitterContext& c) { MoveX86regHalfToX86regPointer(c, x86_EAX, x86_EBP, x86_ECX); }},
      {"MoveX86regPointerToX86reg\nUnhandled x86 Register",
       [](EmitterContext& c) { MoveX86regPointerToX86reg(c, x86_EBP, x86_ECX, x86_EAX); }},
      {"MoveX86regPointerToX86reg\nUnhandled x86 Register",
       [](EmitterContext& c) { MoveX86regPointerToX86regDisp8(c, x86_ESP, x86_ECX, 4, x86_EAX); }},
      {"MoveX86regPointerToX86reg\nUnhandled x86 Register",
       [](EmitterContext& c) { MoveX86regPointerToX86regDisp8(c, x86_EAX, x86_ESP, 4, x86_EAX); }},
      {"MoveX86regPointerToX86reg\nUnknown x86 Register",
       [](EmitterContext& c) { MoveX86PointerToX86reg(c, x86_EBP, x86_EAX); }},
      {"MoveX86regPointerToX86reg\nUnknown x86 Register",
       [](EmitterContext& c) { MoveX86PointerToX86reg(c, x86_ESP, x86_EAX); }},
      {"MoveX86regPointerToX86regByte\nUnknown x86 Register",
       [](EmitterContext& c) { MoveX86regPointerToX86regByte(c, x86_EAX, x86_ECX, x86_ESI); }},
      {"MoveX86regBytePointer\nUnknown x86 Register",
       [](EmitterContext& c) { MoveX86regBytePointer(c, x86_EDI, x86_EAX); }},
      {"MoveX86regBytePointer\nUnknown x86 Register",
       [](EmitterContext& c) { MoveX86regBytePointer(c, x86_EAX, x86_EBP); }},
      {"MoveX86regBytePointer\nUnknown x86 Register",
       [](EmitterContext& c) { MoveX86regHalfToX86Pointer(c, x86_EAX, x86_ESP); }},
      {"MoveX86regBytePointer\nUnknown x86 Register",
       [](EmitterContext& c) { MoveX86regHalfToX86PointerDisp(c, x86_EAX, x86_ESP, 2); }},
      {"MoveX86RegToX86regPointerDisp: ESP is invalid",
       [](EmitterContext& c) { MoveX86RegToX86regPointerDisp(c, x86_EAX, x86_ESP, x86_ECX, 4); }},
      {"MoveX86RegToX86regPointerDisp: ESP is invalid",
       [](EmitterContext& c) { MoveX86RegToX86regPointerDisp(c, x86_EAX, x86_ECX, x86_ESP, 4); }},
      {"MoveOffsetToX86reg\nUnknown x86 Register", [](EmitterContext& c) { MoveOffsetToX86reg(c, kVar, kNone); }},
      {"Seta\nUnknown x86 Register", [](EmitterContext& c) { Seta(c, x86_ESI); }},
      {"Seta\nUnknown x86 Register", [](EmitterContext& c) { Setae(c, kNone); }},
      {"Setb\nUnknown x86 Register", [](EmitterContext& c) { Setb(c, x86_EBP); }},
      {"Setg\nUnknown x86 Register", [](EmitterContext& c) { Setg(c, x86_EDI); }},
      {"Setl\nUnknown x86 Register", [](EmitterContext& c) { Setl(c, x86_ESP); }},
      {"Setz\nUnknown x86 Register", [](EmitterContext& c) { Setz(c, kNine); }},
      {"Setnz\nUnknown x86 Register", [](EmitterContext& c) { Setnz(c, x86_ESI); }},
      {"ShiftRightSignImmed\nUnknown x86 Register", [](EmitterContext& c) { ShiftRightSignImmed(c, kNone, 3); }},
      {"SbbVariableFromX86reg\nUnknown x86 Register",
       [](EmitterContext& c) { SbbVariableFromX86reg(c, kVar, kNone); }},
      {"SubVariableFromX86reg\nUnknown x86 Register",
       [](EmitterContext& c) { SubVariableFromX86reg(c, kVar, kNine); }},
      {"SubX86regFromVariable\nUnknown x86 Register",
       [](EmitterContext& c) { SubX86regFromVariable(c, kNone, kVar); }},
      {"XorVariableToX86reg\nUnknown x86 Register", [](EmitterContext& c) { XorVariableToX86reg(c, kVar, kNine); }},
      {"XorX86RegToVariable\nUnknown x86 Register", [](EmitterContext& c) { XorX86RegToVariable(c, kNone, kVar); }},
      {"fpuAddReg\nUnknown x86 Register", [](EmitterContext& c) { fpuAddReg(c, 8); }},
      {"fpuAddReg\nUnknown x86 Register", [](EmitterContext& c) { fpuAddRegPop(c, -1); }},
      {"fpuDivReg\nUnknown x86 Register", [](EmitterContext& c) { fpuDivReg(c, 8); }},
      {"fpuDivReg\nUnknown x86 Register", [](EmitterContext& c) { fpuDivRegPop(c, 8); }},
      {"fpuMulReg\nUnknown x86 Register", [](EmitterContext& c) { fpuMulReg(c, -1); }},
      {"fpuMulReg\nUnknown x86 Register", [](EmitterContext& c) { fpuMulRegPop(c, 8); }},
      {"fpuSubReg\nUnknown x86 Register", [](EmitterContext& c) { fpuSubReg(c, 8); }},
      {"fpuSubRegPop\nUnknown x86 Register", [](EmitterContext& c) { fpuSubRegPop(c, 8); }},
      {"fpuComReg\nUnknown x86 Register", [](EmitterContext& c) { fpuComReg(c, 8, true); }},
      {"fpuFree\nUnknown x86 Register", [](EmitterContext& c) { fpuFree(c, 8); }},
      {"fpuExchange\nUnknown x86 Register: 8", [](EmitterContext& c) { fpuExchange(c, 8); }},
      {"fpuLoadReg\nUnknown x86 Register:9", [](EmitterContext& c) { int top = 0; fpuLoadReg(c, top, 9); }},
      {"fpuLoadIntegerDwordFromX86Reg\nUnknown x86 Register",
       [](EmitterContext& c) { int top = 0; fpuLoadIntegerDwordFromX86Reg(c, top, x86_EBP); }},
      {"fpuLoadIntegerDwordFromX86Reg\nUnknown x86 Register",
       [](EmitterContext& c) { int top = 0; fpuLoadIntegerQwordFromX86Reg(c, top, x86_ESP); }},
      {"fpuStoreIntegerQwordFromX86Reg\nUnknown x86 Register",
       [](EmitterContext& c) { int top = 0; fpuStoreIntegerQwordFromX86Reg(c, top, x86_EBP, true); }},
      {"fpuStoreIntegerQwordFromX86Reg\nUnknown x86 Register",
       [](EmitterContext& c) { int top = 0; fpuStoreDwordFromX86Reg(c, top, x86_ESP, false); }},
      {"fpuAddDwordRegPointer\nUnknown x86 Register", [](EmitterContext& c) { fpuAddDwordRegPointer(c, x86_EBP); }},
      {"fpuAddQwordRegPointer\nUnknown x86 Register", [](EmitterContext& c) { fpuAddQwordRegPointer(c, x86_ESP); }},
      {"fpuSubDwordRegPointer\nUnknown x86 Register", [](EmitterContext& c) { fpuSubDwordRegPointer(c, kNone); }},
      {"fpuSubQwordRegPointer\nUnknown x86 Register", [](EmitterContext& c) { fpuSubQwordRegPointer(c, x86_EBP); }},
      {"fpuMulDwordRegPointer\nUnknown x86 Register", [](EmitterContext& c) { fpuMulDwordRegPointer(c, x86_ESP); }},
      {"fpuMulQwordRegPointer\nUnknown x86 Register", [](EmitterContext& c) { fpuMulQwordRegPointer(c, kNine); }},
      {"fpuDivDwordRegPointer\nUnknown x86 Register", [](EmitterContext& c) { fpuDivDwordRegPointer(c, x86_EBP); }},
      {"fpuDivQwordRegPointer\nUnknown x86 Register", [](EmitterContext& c) { fpuDivQwordRegPointer(c, x86_ESP); }},
      {"fpuComDwordRegPointer\nUnknown x86 Register",
       [](EmitterContext& c) { fpuComDwordRegPointer(c, x86_EBP, false); }},
      {"fpuComQwordRegPointer\nUnknown x86 Register",
       [](EmitterContext& c) { fpuComQwordRegPointer(c, x86_ESP, true); }},
      {"fpuLoadDwordFromX86Reg\nUnknown x86 Register",
       [](EmitterContext& c) { int top = 0; fpuLoadDwordFromX86Reg(c, top, x86_EBP); }},
      {"fpuLoadQwordFromX86Reg\nUnknown x86 Register",
       [](EmitterContext& c) { int top = 0; fpuLoadQwordFromX86Reg(c, top, x86_ESP); }},
      {"fpuLoadDwordFromN64Mem\nUnknown x86 Register",
       [](EmitterContext& c) { int top = 0; fpuLoadDwordFromN64Mem(c, top, x86_ESP); }},
      {"fpuLoadQwordFromN64Mem\nUnknown x86 Register",
       [](EmitterContext& c) { int top = 0; fpuLoadQwordFromN64Mem(c, top, kNone); }},
      {"fpuLoadIntDwordFromN64Mem\nUnknown x86 Register",
       [](EmitterContext& c) { int top = 0; fpuLoadIntDwordFromN64Mem(c, top, x86_ESP); }},
      {"fpuStoreDwordToN64Mem\nUnknown x86 Register",
       [](EmitterContext& c) { int top = 0; fpuStoreDwordToN64Mem(c, top, x86_ESP, true); }},
      {"fpuStoreIntegerDwordFromX86Reg\nUnknown x86 Register",
       [](EmitterContext& c) { int top = 0; fpuStoreIntegerDwordFromX86Reg(c, top, x86_EBP, true); }},
      {"fpuStoreQwordFromX86Reg\nUnknown x86 Register",
       [](EmitterContext& c) { int top = 0; fpuStoreQwordFromX86Reg(c, top, x86_ESP, false); }},
      // x87 has no 64-bit integer store that keeps the value on the stack.
      {"fpuStoreIntegerQword\nA 64-bit integer store must pop",
       [](EmitterContext& c) { int top = 0; fpuStoreIntegerQword(c, top, kVar, false); }},
      {"fpuStoreIntegerQword\nA 64-bit integer store must pop",
       [](EmitterContext& c) { int top = 0; fpuStoreIntegerQwordFromX86Reg(c, top, x86_EAX, false); }},
      // Operations the table of texts leaves unchecked still refuse what they cannot encode.
      {"Push\nUnknown x86 Register", [](EmitterContext& c) { Push(c, kNine); }},
      {"JmpIndirectReg\nUnknown x86 Register", [](EmitterContext& c) { JmpIndirectReg(c, x86_EBP); }},
      {"MoveX86regToN64Mem\nUnknown x86 Register",
       [](EmitterContext& c) { MoveX86regToN64Mem(c, x86_EAX, x86_ESP); }},
      {"CondMoveLess\nUnknown x86 Register", [](EmitterContext& c) { CondMoveLess(c, kNone, x86_EAX); }},
      {"CondMoveEqual\nUnknown x86 Register",
       [](EmitterContext& c) { c.HasCondMove = 0; CondMoveEqual(c, x86_EAX, kNine); }},
      {"ShiftLeftDouble\nUnknown x86 Register", [](EmitterContext& c) { ShiftLeftDouble(c, x86_EAX, kNone); }},
      {"TestConstToX86Reg\nUnknown x86 Register", [](EmitterContext& c) { TestConstToX86Reg(c, 1, kNone); }},
  };
}

// Runs every entry of the table and checks three things for each: CodePos has not moved, the start
// of the buffer is untouched and one text was shown.
TEST_F(EncodingRules, UnencodableOperandsShowTheirTextAndEmitNothing) {
  for (const Refusal& refusal : Refusals()) {
    // Without this the count below would include the texts of earlier entries.
    shown.clear();
    // A copy for each entry keeps changes local; the CondMoveEqual entry clears HasCondMove, which
    // must not carry over to the entries after it.
    EmitterContext c = c_;
    c.CodePos = buffer_;
    refusal.emit(c);
    // An unmoved CodePos means that the next operation would be written where this one was
    // refused, leaving no half-finished instruction in between.
    EXPECT_EQ(c.CodePos, buffer_) << refusal.text;
    // Catches a write made without moving CodePos. The filler is not renewed inside the loop, so
    // one entry that overwrites this byte makes the later entries fail here as well; look at the
    // first failure.
    EXPECT_EQ(buffer_[0], 0xEE) << refusal.text;
    // Exactly one text is allowed: an operation that reports and then calls a second one that
    // reports again would fail. The ASSERT also protects the access to the first element below,
    // and it ends the whole loop at the first wrong count.
    ASSERT_EQ(shown.size(), 1u) << refusal.text;
    EXPECT_EQ(shown[0], refusal.text);
  }
}

// One operation in a running sequence, together with the counter value expected once it has been
// emitted.
struct StackStep {
  // Printed when the step fails, since the lambda itself cannot be shown.
  const char* what;
  // Receives the caller's counter by reference, so that the operation can move it as it emits.
  std::function<void(EmitterContext&, int&)> emit;
  // An absolute value from 0 to 7, not a difference, so it depends on all the steps before it.
  int topAfter;
};

// The counter mirrors the x87 top-of-stack field at emit time: a load lowers it by one, a pop
// raises it by one, both modulo 8. Stores that keep the value and refused operations must leave it
// alone, or register numbers worked out from it later would be wrong.
TEST_F(EncodingRules, StackTopFollowsPushesAndPopsOnly) {
  // The steps build on each other from a start at 0. Four loads give 7, 6, 5, 4; a store without a
  // pop stays at 4; popping stores lead through 5, 6 and 7 back to 0. Inserting or moving a step
  // shifts the expected values after it.
  const StackStep steps[] = {
      {"load dword", [](EmitterContext& c, int& t) { fpuLoadDword(c, t, kVar); }, 7},
      {"load st(1)", [](EmitterContext& c, int& t) { fpuLoadReg(c, t, 1); }, 6},
      {"load qword via reg", [](EmitterContext& c, int& t) { fpuLoadQwordFromX86Reg(c, t, x86_EAX); }, 5},
      {"load int via N64Mem", [](EmitterContext& c, int& t) { fpuLoadIntDwordFromN64Mem(c, t, x86_ECX); }, 4},
      {"store without pop", [](EmitterContext& c, int& t) { fpuStoreDword(c, t, kVar, false); }, 4},
      {"store with pop", [](EmitterContext& c, int& t) { fpuStoreDword(c, t, kVar, true); }, 5},
      {"fistp qword", [](EmitterContext& c, int& t) { fpuStoreIntegerQword(c, t, kVar, true); }, 6},
      {"fist dword no pop", [](EmitterContext& c, int& t) { fpuStoreIntegerDword(c, t, kVar, false); }, 6},
      {"fstp via N64Mem", [](EmitterContext& c, int& t) { fpuStoreDwordToN64Mem(c, t, x86_EDX, true); }, 7},
      {"fstp qword via reg", [](EmitterContext& c, int& t) { fpuStoreQwordFromX86Reg(c, t, x86_EBX, true); }, 0},
      {"fincstp wraps", [](EmitterContext& c, int& t) { fpuIncStack(c, t); }, 1},
      {"fdecstp", [](EmitterContext& c, int& t) { fpuDecStack(c, t); }, 0},
      {"fdecstp wraps", [](EmitterContext& c, int& t) { fpuDecStack(c, t); }, 7},
      {"refused load", [](EmitterContext& c, int& t) { fpuLoadDwordFromX86Reg(c, t, x86_EBP); }, 7},
      {"refused store", [](EmitterContext& c, int& t) { fpuStoreIntegerQword(c, t, kVar, false); }, 7},
      {"refused fld st(8)", [](EmitterContext& c, int& t) { fpuLoadReg(c, t, 8); }, 7},
  };
  // Owned by the test, as it is by any caller of these operations. Starting at 0 makes the very
  // first load cross the lower edge, from 0 to 7.
  int top = 0;
  for (const StackStep& step : steps) {
    // Only the counter carries over between steps; the code of each step may overwrite that of the
    // one before, which keeps the whole sequence within the small buffer.
    c_.CodePos = buffer_;
    step.emit(c_, top);
    // A failure does not stop the loop, so one wrong step is likely to show up in the following
    // steps too; the first one reported is the one to examine.
    EXPECT_EQ(top, step.topAfter) << step.what;
  }
}

}  // namespace
