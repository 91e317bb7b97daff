/*
 * Sends errors to stderr, then runs Sondrel on the arguments after the program name.
 */
#include "cli/Sondrel.h"
#include "platform/DisplayError.h"

int main(int argc, char** argv) {
    SetErrorSink(WriteMessageToStderr);
    return RunSondrel(std::vector<std::string>(argv + 1, argv + argc), stdout);
}
