/*
 * Asks isatty about the stream's descriptor; a null stream gives false.
 */
#include "platform/Terminal.h"

#include <unistd.h>

bool IsTerminal(FILE* stream) { return stream != nullptr && isatty(fileno(stream)) == 1; }
