/*
 * Keeps one status line current on a stream while a track renders. StartTrack sets the clock that
 * Update measures speed against, and EndTrack erases the line only if Update drew one, so a
 * disabled progress writes nothing.
 */
#include "cli/RenderProgress.h"

#include <cmath>

namespace {

// The negated test also turns NaN into 0. Tenths are cut, not rounded: 62.58 gives 625, printed as
// 1:02.5.
std::string ClockText(double seconds) {
    if (!(seconds > 0)) seconds = 0;
    const long tenths = long(std::floor(seconds * 10));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

constexpr auto kRedraw = std::chrono::milliseconds(200);

}  // namespace

std::string RenderProgress::Line(const std::string& name, double positionSeconds, double totalSeconds,
                                 double speed) {
    char tail[48];
    std::snprintf(tail, sizeof tail, "  %.1fx real time", speed);
    return name + "  " + ClockText(positionSeconds) + " / " + ClockText(totalSeconds) + tail;
}

// lastDraw_ starts at now too, so the first unforced draw comes 200 ms in at the earliest.
void RenderProgress::StartTrack(const std::string& name, double totalSeconds) {
    name_ = name;
    totalSeconds_ = totalSeconds;
    start_ = lastDraw_ = Clock::now();
}

void RenderProgress::Update(double positionSeconds, double audioSeconds, bool force) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (!force && now - lastDraw_ < kRedraw) return;
    lastDraw_ = now;
    const double wall = std::chrono::duration<double>(now - start_).count();
    const double speed = wall > 0 ? audioSeconds / wall : 0;
    std::fprintf(stream_, "\r\033[K%s", Line(name_, positionSeconds, totalSeconds_, speed).c_str());
    std::fflush(stream_);
    drawn_ = true;
}

void RenderProgress::EndTrack() {
    if (!drawn_) return;
    std::fprintf(stream_, "\r\033[K");
    std::fflush(stream_);
    drawn_ = false;
}
