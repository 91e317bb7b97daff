#include "cli/RenderCommand.h"

#include <cstdio>

int RunRenderCommand(int argc, char** argv) {
    (void)argv;
    if (argc < 1) {
        std::fprintf(stderr, "usage: sondrel render FILE... [-o OUT]\n");
        return 2;
    }
    std::fprintf(stderr, "sondrel render: not built yet\n");
    return 1;
}
