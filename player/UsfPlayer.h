#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "machine/DeviceMessages.h"
#include "player/Settings.h"

class CPU;
class Memory;
class ConfigStore;
class UsfFileSystem;

// Which host loaded the module; every host-dependent branch tests it.
enum { HostWinamp = 0, HostFoobar2000 = 1 };
extern std::atomic<int> HostKind;

constexpr int kPlayerPathSize = 260;              // the path and its terminating zero
constexpr uint32_t kStateImageBytes = 8408760;    // the save-state image

// One open track: its path, the settings that apply to it, the machine built
// for it and the save-state image its file chain fills. Hosts drive a track
// through these operations only and never touch the machine.
//
// All operations run on the host's thread. The CPU thread reads the settings
// and the tag flags (enableCompare, enableFifoFull, useHle) but never changes
// the player.
class UsfPlayer {
public:
    UsfPlayer();
    explicit UsfPlayer(const char* path);
    ~UsfPlayer();
    UsfPlayer(const UsfPlayer&) = delete;
    UsfPlayer& operator=(const UsfPlayer&) = delete;

    // Loads the stored settings, builds the machine and loads the file chain.
    // 0 on success; otherwise the failure has been shown and the player has
    // no machine.
    int Open(const char* path);
    // Restores the saved state into the machine and starts its thread.
    int Start();
    // Stops the machine's thread and frees the machine.
    void Close();
    // Forward: output up to the target is suppressed. Backward (when "seek
    // backwards" is on): the machine restarts from the loaded state.
    void Seek(int targetMs);
    // 0 without a valid machine.
    int GetLength() const;
    int GetPosition() const;
    void SetHostVolume(int volume) { hostVolume = volume; }
    void SetPaused(int flag) { paused = flag; }

    // Title and play length from the player file's own tags. On a file that
    // cannot be read both are left as the caller passed them. `title` may be
    // null; it is cut to titleSize - 1 characters.
    void GetFileInfo(char* title, int titleSize, int* lengthMs);

    // Every setting to its built-in default except "use recompiler"; takes
    // the machine's core choice from "use recompiler".
    void ResetDefaults();
    // Copies the host's stored settings into `settings`: from `configStore`
    // when the host gave one, else from `settingsFile`.
    void LoadStoredSettings();

    // Reads the file chain into the ROM pages and the save-state image.
    // 0 on success, -1 after the failure has been shown.
    int LoadUsf();

    // Members, in the order the machine and the hosts expect them.
    char path[kPlayerPathSize];
    int hostVolume;
    int paused;
    CPU* cpu;
    Memory* memory;
    Settings settings;
    int useRecompilerForMachine;
    uint8_t* stateBuffer;
    int enableCompare;
    int enableFifoFull;
    std::atomic<int> seeking;
    void* abortHandle;          // foobar2000: the current operation's abort callback
    std::string hostPath;       // foobar2000: path of the library inside an archive
    void* infoTarget;           // foobar2000: the file-information object to fill
    int inArchive;
    int useHle;

    // Where the host keeps its settings. The settings file also holds the
    // per-set tables ("meta", "roundfreq", the per-file "useHLE" sections)
    // with either host; configStore, when set, holds the user settings.
    std::string settingsFile;
    ConfigStore* configStore;
    // How the loader reaches the files of the chain; null reads plain files.
    UsfFileSystem* fileSystem;
    // What the machine reports, each text once for the whole track.
    MessageOnce reports;

private:
    // Creates the Memory and the CPU for the current settings.
    bool BuildMachine();
    // Creates the CPU for the existing memory and links the two.
    void CreateCpu();
    void FreeMachine();

    std::string pathRefused_;   // the constructor's path when it did not fit
};
