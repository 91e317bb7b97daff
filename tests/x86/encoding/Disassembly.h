#pragma once

// Emits many small cases into one buffer, one fixed-size slot each, and reads
// them back through a single objdump run: the reference is the GNU
// disassembler, not our own tables.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "x86/EmitterContext.h"

class Disassembly {
 public:
  using EmitFn = std::function<void(EmitterContext&)>;

  // expected: objdump's Intel-syntax text, instructions joined by "; " and
  // runs of spaces collapsed. "{+N}" stands for the slot's address plus N
  // (jump targets).
  void Add(std::string label, std::string expected, EmitFn emit, uint32_t memBase = 0x10000000,
           uint32_t hasCondMove = 1);

  struct Result {
    std::string label;
    std::string expected;
    std::string actual;  // what objdump made of exactly the emitted bytes
  };
  // Runs objdump once over all cases added so far.
  std::vector<Result> Run();

 private:
  static constexpr size_t kSlot = 32;
  struct Case {
    std::string label;
    std::string expected;
    size_t offset;
    size_t length;
  };
  std::vector<Case> cases_;
  std::vector<uint8_t> code_ = std::vector<uint8_t>(kSlot * 16384, 0x90);
};

// Runs the cases and expects each to decode to its expected text.
void ExpectDecodes(Disassembly& d);

inline X86Reg X(int r) { return static_cast<X86Reg>(r); }

// Register names as objdump writes them, by register number.
std::string R32(int reg);
std::string R16(int reg);
std::string R8(int reg);
std::string Hex(uint32_t value);
// Replaces every "{c}" in pattern by the value given for the letter c.
std::string Fill(std::string pattern, const std::vector<std::pair<char, std::string>>& values);
