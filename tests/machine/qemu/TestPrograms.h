#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/machine/qemu/ReferenceHarness.h"

// Registers 1..23 start with values that reach the edges of 32- and 64-bit
// arithmetic; 24..28, 30 and 31 with seeded random values; 29 points at the
// data area, which starts with the bytes 0x10, 0x11, ...
MachineState StandardState();

// The registers the tables combine (the data base register left out).
std::vector<int> SourceRegisters();

std::string Reg(int r);
std::string FReg(int r);

// Runs the batch and checks every program's final state against qemu's.
void ExpectAllAgree(const std::vector<Program>& programs);

// Skips (with the reason) when the reference tools are missing.
class QemuDifferential : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = MissingReferenceTools();
        if (!missing.empty()) {
            GTEST_SKIP() << missing;
        }
    }
};
