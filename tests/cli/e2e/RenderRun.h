#pragma once

// Runs `sondrel render` in this process (or the built program, for a pipe)
// on fixture tracks, reads what it wrote and predicts it with the reference
// model.

#include <sndfile.h>

#include <string>
#include <vector>

#include "cli/RenderMetadata.h"
#include "platform/TempDirectory.h"
#include "player/Settings.h"
#include "fixtures/FixtureSets.h"
#include "tests/fixtures/playback/PlaybackHarness.h"

struct RenderRun {
    int status = -1;
    std::vector<std::string> messages;
    bool Said(const std::string& part) const;
};

// A scratch directory with an empty settings file, named to every run.
class RenderScratch {
public:
    RenderScratch();
    std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
    const std::string& SettingsFile() const { return settings_; }
    // The settings file as the settings writer makes it, with some changed.
    void WriteSettings(void (*change)(Settings&)) const;
    // `sondrel --settings FILE render -q WORDS...`
    RenderRun Render(const std::vector<std::string>& words) const;

private:
    TempDirectory dir_;
    std::string settings_;
};

struct SoundFile {
    bool opened = false;
    SF_INFO info{};
    std::vector<float> samples;   // the 16-bit samples over 32768, as the reference counts
    RenderMetadata tags;
};
SoundFile ReadSoundFile(const std::string& path);

// The reference floats as a 16-bit file holds them.
std::vector<float> As16Bit(const std::vector<float>& reference);

// The reference prediction of a fixture track with its end at endTimeMs and a
// fade of fadeMs ending there.
std::vector<float> ReferenceWithEnd(const FixtureTrack& track, int endTimeMs, int fadeMs);
