/*
 * Works out a track's end time, fade and volume from tag texts and settings, along two separate
 * paths. ApplyTagLength, ApplyTagVolume and ApplyDefaultLength change the caller's values in
 * place, so what one file of a chain sets carries over to the next. FileInfoLength serves
 * information queries and starts from zero with one file's tag text. Both paths take their
 * fallback from DefaultLength.
 */
#include "player/UsfPlayerLength.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "usf/TagText.h"
#include "usf/TimeValue.h"

namespace {

// Settings and tags come from files: sums are held at the ends of int.
int Clamp(int64_t value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

// Seconds of any long to ms, computed in double so that no product overflows.
int SecondsToMs(double seconds) {
    double ms = seconds * 1000.0;
    if (ms >= double(INT_MAX)) return INT_MAX;
    if (ms <= double(INT_MIN)) return INT_MIN;
    return int(ms);
}

// The end time includes the fade: a default length of 180 s with a 10 s fade gives 190000 and
// 10000.
TrackLength DefaultLength(const Settings& settings) {
    TrackLength length;
    length.endTimeMs = SecondsToMs(double(settings.defaultLength) + double(settings.defaultFadeLength));
    length.fadeMs = SecondsToMs(double(settings.defaultFadeLength));
    return length;
}

}  // namespace

void ApplyTagLength(const Settings& settings, const char* lengthTag, const char* fadeTag, TrackLength& length) {
    if (lengthTag[0]) length.endTimeMs = ParseTime(lengthTag);
    if (fadeTag[0]) {
        length.fadeMs = ParseTime(fadeTag);
        length.endTimeMs = Clamp(int64_t(length.endTimeMs) + length.fadeMs);
    }
    // The later line wins: with both settings on, end time and fade are 0.
    if (settings.alwaysUseGivenTrackLength) length = DefaultLength(settings);
    if (settings.ignoreTrackLength) length = TrackLength();
}

void ApplyTagVolume(const Settings& settings, const char* volumeTag, double& volume) {
    if (!volumeTag[0]) return;
    char* end = nullptr;
    double value = strtod(volumeTag, &end);
    // strtod leaves end at the start of the text when it finds no number, which tells that case
    // from a real 0.
    if (end != volumeTag) volume = value * settings.defaultVolume;
}

void ApplyDefaultLength(const Settings& settings, TrackLength& length) {
    if (settings.useDefaultTrackLength && length.endTimeMs == 0) length = DefaultLength(settings);
}

int FileInfoLengthMs(const Settings& settings, const char* tagText) {
    return FileInfoLength(settings, tagText).endTimeMs;
}

TrackLength FileInfoLength(const Settings& settings, const char* tagText) {
    int64_t length = 0;
    int fade = 0;
    if (tagText) {
        char value[kTagValueSize];
        GetTag(tagText, "fade", value, sizeof value);
        fade = ParseTime(value);
        GetTag(tagText, "length", value, sizeof value);
        length = int64_t(fade) + ParseTime(value);
    }
    // Zeroing comes before the default test, so a track whose tags are ignored still gets the
    // default length when that setting is on.
    if (settings.ignoreTrackLength) length = fade = 0;
    if ((settings.useDefaultTrackLength && length <= 0) || settings.alwaysUseGivenTrackLength) return DefaultLength(settings);
    TrackLength result;
    result.endTimeMs = Clamp(length);
    result.fadeMs = fade;
    return result;
}
