#pragma once

#include <string>
#include <vector>

// Runs a program (looked up on PATH) with the arguments given, waits for it
// and returns its exit status; -1 when it could not be started or did not
// exit normally. Used by tools and tests that drive other programs.
int RunProgram(const std::vector<std::string>& argv);

// True when a program of this name is found on PATH.
bool ProgramOnPath(const std::string& name);
