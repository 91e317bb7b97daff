#pragma once

// A push output that always has room and does nothing with what it gets:
// the base of the outputs that the audio tests, benchmarks and fuzz targets
// hand to an Audio, each overriding only what it looks at.

#include "player/Audio.h"

class NullAudioOutput : public AudioOutput {
public:
    int Open(int, int, int, int, int) override { return 0; }
    void Close() override {}
    void Write(const void*, int) override {}
    int CanWrite() override { return 1 << 30; }
    int IsPlaying() override { return 0; }
    void SetVolume(int) override {}
    void Flush(int) override {}
    int GetOutputTime() override { return 0; }
    int GetWrittenTime() override { return 0; }
    void SetInfo(int, int, int, int) override {}
    void VisInit(int, int) override {}
    void VisDeinit() override {}
    void VisSetInfo(int, int) override {}
    void VisAddPcm(const void*, int, int, int) override {}
    bool DspActive() override { return false; }
    int DspProcess(int16_t*, int frames, int, int, int) override { return frames; }
    void EndOfTrack() override {}
};
