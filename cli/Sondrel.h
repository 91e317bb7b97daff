#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The command-line host: global options, then one command from the table.
// Help and results go to `out`; every message goes through DisplayError,
// whose sink the host points at stderr. Returns the exit status.
int RunSondrel(std::vector<std::string> words, FILE* out);

// The sink the host installs: "sondrel: " and the message, its further lines
// indented, on stderr.
void WriteMessageToStderr(const char* text);
