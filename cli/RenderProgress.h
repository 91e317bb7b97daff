#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// The progress line of a render: position, total and speed as a multiple of
// real time, redrawn in place a few times a second. Silent when disabled.
class RenderProgress {
public:
    RenderProgress(FILE* stream, bool enabled) : stream_(stream), enabled_(enabled) {}

    void StartTrack(const std::string& name, double totalSeconds);
    // audioSeconds: seconds of track rendered so far (from the start of the
    // output).
    void Update(double positionSeconds, double audioSeconds, bool force = false);
    // Clears the line.
    void EndTrack();

    // "1:02.5 / 3:10.0  4.2x real time"
    static std::string Line(const std::string& name, double positionSeconds, double totalSeconds, double speed);

private:
    using Clock = std::chrono::steady_clock;
    FILE* stream_;
    bool enabled_;
    bool drawn_ = false;
    std::string name_;
    double totalSeconds_ = 0;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};
