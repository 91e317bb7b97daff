#include "cli/RenderTrack.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "cli/RenderSamples.h"
#include "cli/RenderWatch.h"
#include "machine/CPU.h"
#include "player/Audio.h"
#include "player/ConfigStore.h"
#include "player/UsfPlayer.h"

namespace {

std::string Seconds(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%03d s", ms / 1000, ms % 1000);
    return text;
}

// The progress line goes away however the track ends.
class ProgressLine {
public:
    ProgressLine(RenderProgress& progress, const std::string& input, int lengthMs) : progress_(progress) {
        progress.StartTrack(std::filesystem::path(input).filename().string(), lengthMs / 1000.0);
    }
    ~ProgressLine() { progress_.EndTrack(); }

private:
    RenderProgress& progress_;
};

TrackRenderResult Failure(std::string why) {
    TrackRenderResult result;
    result.error = std::move(why);
    return result;
}

}  // namespace

void ApplyRenderChoices(const RenderOptions& options, Settings& settings) {
    settings.useRecompiler = 0;
    if (options.hle == RenderHle::On) settings.audioHle = 1;
    if (options.hle == RenderHle::Off) settings.audioHle = settings.autoAudioHle = 0;
}

TrackRenderResult RenderTrack(const std::string& input, RenderOutput& output, const RenderOptions& options,
                              const Settings& settings, const std::string& settingsFile, RenderProgress& progress) {
    MessageWatch messages;
    // The player loads its settings when it opens the track; it finds the
    // render's here.
    MemoryConfigStore store;
    settings.Save(store);

    // Declared after the watch: the machine stops before the sink goes.
    UsfPlayer player;
    player.settingsFile = settingsFile;   // the per-set tables
    player.configStore = &store;
    if (player.Open(input.c_str()) != 0) return Failure("cannot be played");

    Audio& audio = *player.cpu->audio;
    if (options.lengthMs > 0) {
        audio.endTimeMs = options.lengthMs;
        audio.fadeMs = std::min(audio.fadeMs, options.lengthMs);
    }
    const int lengthMs = player.GetLength();
    if (lengthMs <= 0) return Failure("the track never ends under these settings; give it an end with --length MS");
    if (options.seekMs >= lengthMs)
        return Failure("--seek " + std::to_string(options.seekMs) + " lies at or after the end of the track (" +
                       Seconds(lengthMs) + ")");

    // Declared after the player: it lets go of the machine first.
    MachineWatch watch(player.cpu->CPU_Action, audio.positionMs, std::chrono::seconds(options.stallSeconds));
    if (!watch.Watching()) return Failure("the machine cannot be watched");
    if (options.seekMs > 0) player.Seek(options.seekMs);
    player.Start();
    ProgressLine line(progress, input, lengthMs);

    std::vector<float> floats;
    std::vector<int16_t> samples;
    TrackRenderResult result;
    // False with result.error set when the output refuses them.
    auto deliver = [&]() {
        if (result.sampleRate == 0) {
            result.sampleRate = audio.sampleRate;
            if (result.sampleRate <= 0) {
                result.error = "the game set no sample rate";
                return false;
            }
            if (!output.Begin(result.sampleRate, ReadRenderMetadata(input))) {
                result.error = output.Error();
                return false;
            }
        }
        samples.resize(floats.size());
        FloatsToSamples(floats.data(), floats.size(), samples.data());
        const size_t frames = samples.size() / 2;
        if (!output.WriteFrames(samples.data(), frames)) {
            result.error = output.Error();
            return false;
        }
        result.frames += frames;
        const double written = double(result.frames) / result.sampleRate;
        progress.Update(options.seekMs / 1000.0 + written, written);
        return true;
    };
    for (;;) {
        watch.Waiting();
        const bool taken = audio.TakeBuffer(floats);
        watch.Arrived();
        // Every message the machine or the loader shows means the track did
        // not play as it should.
        if (messages.AnyShown()) return Failure("the machine reported a fault");
        if (!taken) break;
        if (!deliver()) return result;
    }
    if (watch.Stalled())
        return Failure("no sound for " + std::to_string(options.stallSeconds) + " s; given up");
    if (audio.bufferState != -1) return Failure("the machine stopped before the end of the track");
    // The file gets the track whole, the part the hand-off still held at the
    // end included.
    if (audio.TakeRemainder(floats) && !deliver()) return result;
    if (result.frames == 0) return Failure("the track ended before it made a sound");
    result.ok = true;
    return result;
}
