#pragma once

// `sondrel render FILE... [-o OUT]`: plays each track from its start to its
// end through the track player and writes the samples to a sound file.
// Returns the process exit status: 0 all rendered, 1 a file failed, 2 a
// usage error.
int RunRenderCommand(int argc, char** argv);
