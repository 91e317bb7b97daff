/*
 * Checks emitted x86 code by having objdump decode it and comparing the text. Add runs an emitter
 * into the next fixed-size slot of one buffer and records where its bytes lie. Run dumps the used
 * slots to a temporary file, disassembles them in one go and picks each case's instructions out by
 * offset. The small helpers build the expected text in objdump's Intel spelling.
 */
#include "tests/x86/encoding/Disassembly.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <utility>

// Registers are numbered from 1, with "?" for 0. R8 has names only for 1 to 4, so higher numbers
// must not be passed to it.
std::string R32(int reg) {
  static const char* names[] = {"?", "eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp"};
  return names[reg];
}
std::string R16(int reg) { return R32(reg).substr(1); }
std::string R8(int reg) {
  static const char* names[] = {"?", "al", "bl", "cl", "dl"};
  return names[reg];
}
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}
std::string Fill(std::string pattern, const std::vector<std::pair<char, std::string>>& values) {
  for (const auto& [name, value] : values) {
    std::string key = std::string("{") + name + "}";
    // The search resumes after the inserted value, so a value that contains its own key cannot
    // loop forever.
    for (size_t at = pattern.find(key); at != std::string::npos; at = pattern.find(key, at + value.size())) {
      pattern.replace(at, key.size(), value);
    }
  }
  return pattern;
}

void Disassembly::Add(std::string label, std::string expected, EmitFn emit, uint32_t memBase,
                      uint32_t hasCondMove) {
  size_t offset = cases_.size() * kSlot;
  // The buffer never moves: relative calls were computed from its address.
  if (offset + kSlot > code_.size()) throw std::logic_error("too many cases");
  EmitterContext c;
  c.HasCondMove = hasCondMove;
  c.MemBase = memBase;
  c.CodePos = code_.data() + offset;
  emit(c);
  size_t length = size_t(c.CodePos - (code_.data() + offset));
  // An x86 instruction has at most 15 bytes. This margin makes even a wrongly decoded one that
  // starts inside the case end before the next slot, so one bad case cannot shift the decoding of
  // the following one.
  if (length >= kSlot - 15) throw std::logic_error("case too long: " + label);
  cases_.push_back({std::move(label), std::move(expected), offset, length});
}

namespace {

std::string Collapse(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\t') ch = ' ';
    if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += ch;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Turns each {+N}, a decimal distance from the slot start, into the absolute address objdump
// prints: {+16} in a slot at 0x1000 becomes 0x1010. Negative distances work through 32-bit
// wraparound.
std::string ResolveTargets(std::string text, uint32_t slotAddress) {
  static const std::regex target(R"(\{\+(-?\d+)\})");
  std::smatch m;
  while (std::regex_search(text, m, target)) {
    text.replace(size_t(m.position(0)), size_t(m.length(0)), Hex(slotAddress + uint32_t(std::stoi(m[1]))));
  }
  return text;
}

}  // namespace

std::vector<Disassembly::Result> Disassembly::Run() {
  char path[] = "/tmp/emitter-disasm-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  size_t used = cases_.size() * kSlot;
  if (write(fd, code_.data(), used) != ssize_t(used)) throw std::runtime_error("write failed");
  close(fd);

  uint32_t base = HostAddress(code_.data());
  // Relative jumps and calls print as absolute targets, so objdump must be told the address the
  // code was emitted at.
  std::string command = "objdump -D -b binary -m i386 -M intel --no-show-raw-insn --adjust-vma=" + Hex(base) +
                        " " + path;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run objdump");
  std::map<uint32_t, std::string> lines;  // offset -> instruction text
  static const std::regex line(R"(^\s*([0-9a-f]+):\s*(.*)$)");
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string text(buffer);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::smatch m;
    if (std::regex_match(text, m, line)) {
      lines[uint32_t(std::stoul(m[1], nullptr, 16)) - base] = Collapse(m[2]);
    }
  }
  // pclose waits for objdump to finish, so the file is removed only after it has been read.
  pclose(pipe);
  unlink(path);

  std::vector<Result> results;
  for (const Case& cs : cases_) {
    uint32_t start = uint32_t(cs.offset), end = uint32_t(cs.offset + cs.length);
    std::string actual;
    if (!lines.count(start)) actual = "<no instruction at the slot start>";
    for (auto it = lines.find(start); it != lines.end() && it->first < end; ++it) {
      if (!actual.empty()) actual += "; ";
      actual += it->second;
    }
    // An instruction must start exactly where the emitted bytes end. If none does, the last one
    // swallowed bytes beyond the case, which points to a wrong length or operand size.
    if (!lines.count(end)) actual += " <decoding does not end with the emitted bytes>";
    if (cs.length == 0) actual = "<nothing emitted>";
    results.push_back({cs.label, ResolveTargets(cs.expected, base + start), actual});
  }
  return results;
}

void ExpectDecodes(Disassembly& d) {
  for (const auto& r : d.Run()) EXPECT_EQ(r.actual, r.expected) << r.label;
}
