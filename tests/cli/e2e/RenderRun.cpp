/*
 * Runs the command line in this process and brings its result and the model's prediction into one
 * form. Render gathers the exit status and the messages, ReadSoundFile loads the written file as
 * floats over 32768, and As16Bit puts reference floats on that same grid, so that a test can
 * compare the two sample by sample.
 */
#include "tests/cli/e2e/RenderRun.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "cli/Sondrel.h"
#include "tests/cli/render/SoundReadBack.h"

bool RenderRun::Said(const std::string& part) const {
    for (const std::string& m : messages) {
        if (m.find(part) != std::string::npos) return true;
    }
    return false;
}

RenderScratch::RenderScratch() : dir_("sondrel-render-e2e-"), settings_(dir_.Path() + "/sondrel.ini") {
    // The temporary stream creates the file and closes it with the statement, so that --settings
    // names an existing, empty file.
    std::ofstream(settings_).flush();
}

void RenderScratch::WriteSettings(void (*change)(Settings&)) const {
    Settings settings;
    change(settings);
    settings.Save(settings_);
}

RenderRun RenderScratch::Render(const std::vector<std::string>& words) const {
    std::vector<std::string> all = {"--settings", settings_, "render", "-q"};
    all.insert(all.end(), words.begin(), words.end());
    MessageLog log;
    RenderRun run;
    run.status = RunSondrel(all, stdout);
    run.messages = log.Messages();
    return run;
}

SoundFile ReadSoundFile(const std::string& path) {
    ReadBack r = ReadSound(path);
    SoundFile f;
    f.opened = r.opened;
    f.info = r.info;
    f.tags = r.tags;
    for (int16_t s : r.samples) f.samples.push_back(s / 32768.0f);
    return f;
}

std::vector<float> As16Bit(const std::vector<float>& reference) {
    std::vector<float> out;
    out.reserve(reference.size());
    for (float v : reference) {
        // Full scale is not symmetric: 1.0 rounds to 32768 and is clamped to 32767, while -1.0
        // stays at -32768.
        const double step = std::min(32767.0, std::max(-32768.0, std::round(double(v) * 32768.0)));
        out.push_back(float(step / 32768.0));
    }
    return out;
}

std::vector<float> ReferenceWithEnd(const FixtureTrack& track, int endTimeMs, int fadeMs) {
    ReferenceRequest request;
    request.endTimeMs = endTimeMs;
    request.fadeMs = fadeMs;
    return ReferenceSamples(track, request);
}
