#pragma once

#include <cstdint>

class CPU;

// Host general registers as the recompilers number them. The byte forms use
// 1..4 for AL, BL, CL, DL. x87 stack registers are plain indexes 0..7.
enum X86Reg : int {
  x86_None = 0,
  x86_EAX = 1,
  x86_EBX = 2,
  x86_ECX = 3,
  x86_EDX = 4,
  x86_ESI = 5,
  x86_EDI = 6,
  x86_EBP = 7,
  x86_ESP = 8,
};

// The leading members of each recompiler object (RecompilerCPU, RSP derive
// from it first), in this order. Every emitting operation takes it first and
// appends at CodePos.
struct EmitterContext {
  uint32_t HasCondMove = 0;   // 0: conditional moves become a short jump over a MOV
  uint8_t* CodePos = nullptr; // next byte of the caller's code buffer
  uint32_t MemBase = 0;       // host address of the guest memory the N64Mem forms add
  CPU* cpu = nullptr;
};

// Emitted code runs in a 32-bit process, so every address it holds is 32 bits
// wide. The 64-bit build still assembles (its addresses are only checked, never run).
inline uint32_t HostAddress(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}
// The address of a host routine for Call_Direct: a plain function, called
// with the host's C convention (arguments pushed last to first, caller pops).
template <class Result, class... Args>
uint32_t RoutineAddress(Result (*routine)(Args...)) {
  return HostAddress(reinterpret_cast<const void*>(routine));
}
