#pragma once

#include "player/Settings.h"

// How long a track plays: the rules that turn a file's "length", "fade" and
// "volume" tags and the length settings into the end time, the fade and the
// volume of its machine. All times in ms of track time; an end time of 0
// means the track never ends.
struct TrackLength {
    int endTimeMs = 0;
    int fadeMs = 0;
};

// One file of the chain with a tag block, in chain order: a non-empty
// "length" sets the end time, a non-empty "fade" sets the fade and extends
// the end time by it; then "always use given track length" and "ignore
// track length" override. Absent tags are passed as "".
void ApplyTagLength(const Settings& settings, const char* lengthTag, const char* fadeTag, TrackLength& length);

// A non-empty "volume" tag sets the volume to its value times the "default
// volume" setting; a text that holds no number changes nothing.
void ApplyTagVolume(const Settings& settings, const char* volumeTag, double& volume);

// After each file of the chain: with "use default track length" on, a track
// that would never end gets the default length and fade.
void ApplyDefaultLength(const Settings& settings, TrackLength& length);

// The play length an information query reports for a file from its own tags
// (nullptr: the file has no tag block).
int FileInfoLengthMs(const Settings& settings, const char* tagText);

// The same length (endTimeMs) with the fade it includes.
TrackLength FileInfoLength(const Settings& settings, const char* tagText);
