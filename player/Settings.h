#pragma once

#include <atomic>
#include <string>

class ConfigStore;

// The version text a settings file written by this build carries; a file with
// any other text is completed with every key before it is read.
constexpr const char kSettingsVersion[] = "Sondrel v1.5 beta Apr 10 2008";
// The section of the settings file that holds the user's choices.
constexpr const char kSettingsSection[] = "Sondrel";
constexpr int kTitleFormatSize = 256;

// Fade shapes, by their "fade type" value.
enum FadeType { FadeLinear = 0, FadeLogarithmic = 1, FadeCosine = 2, FadeNone = 3 };

// Stored and edited with the rest, but only the configuration dialogs read it.
extern std::atomic<int> DisplayErrors;

// Names and Win32 thread priorities of the "CPU priority" values 0..6.
struct CpuPriority {
    const char* name;
    int threadPriority;
};
extern const CpuPriority kCpuPriorities[7];

// The user's choices that shape one track's playback. Every track player holds
// its own copy, loaded when the track is opened.
class Settings {
public:
    // Built-in defaults of every setting ("use recompiler" included).
    Settings();

    // Built-in defaults of every setting except "use recompiler", which only
    // construction sets.
    void ResetDefaults();

    // The settings-file store (the "Sondrel" section). A file whose "version"
    // differs from this build's is first completed: it gets this version and
    // every key it lacks, at the current values; keys it has keep theirs.
    void Load(const std::string& settingsFile);
    void Save(const std::string& settingsFile) const;

    // The configuration-variable store, keyed by each setting's GUID.
    void Load(ConfigStore& store);
    void Save(ConfigStore& store) const;

    char titleFormat[kTitleFormatSize];
    int useRecompiler;
    int audioHle;
    int autoAudioHle;
    int rspSections;
    int roundFrequency;
    int softAmplify;
    int detectSilence;
    int fastSeek;
    int seekBackwards;
    int ignoreTrackLength;
    int useDefaultTrackLength;
    int alwaysUseGivenTrackLength;
    int titleDefaultsToFileName;
    int cpuPriority;
    int fadeType;
    long defaultLength;        // seconds
    long defaultFadeLength;    // seconds
    int detectSilenceLength;   // seconds
    double defaultVolume;
};

// The command-line host's settings file: $XDG_CONFIG_HOME/sondrel/sondrel.ini,
// else ~/.config/sondrel/sondrel.ini; "" when neither variable is set.
std::string DefaultSettingsFilePath();
