/*
 * Runs one track's emulated machine from opening to closing. Open builds the memory and then the
 * CPU from the stored settings and loads the track, and Start sets the CPU thread going from
 * stateBuffer; Close and the destructor tear the machine down through FreeMachine. End time, fade
 * and volume live in the CPU's audio object, so they have to be set again whenever a new CPU is
 * made. GetFileInfo needs no machine: it takes title and length from the file's header and tags.
 */
#include "player/UsfPlayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "machine/CPU.h"
#include "machine/Memory.h"
#include "platform/DisplayError.h"
#include "player/Audio.h"
#include "player/ConfigStore.h"
#include "player/UsfPlayerLength.h"
#include "usf/TagText.h"
#include "usf/Title.h"
#include "usf/UsfLoader.h"
#include "usf/UsfLoaderFiles.h"

std::atomic<int> HostKind{HostWinamp};

namespace {

constexpr uint32_t kValidMachine = 0x1234;
// One less than the buffer size, for the terminating zero. The strcpy calls into path rely on
// PathFits having been asked first.
constexpr size_t kMaxPathLength = kPlayerPathSize - 1;

bool PathFits(const char* path) { return strlen(path) <= kMaxPathLength; }

void RefuseLongPath(const char* path) {
    DisplayError("Path is too long (more than %u characters)\n%.200s...", unsigned(kMaxPathLength), path);
}

}  // namespace

UsfPlayer::UsfPlayer()
    : hostVolume(0), paused(0), cpu(nullptr), memory(nullptr), useRecompilerForMachine(1), stateBuffer(nullptr),
      enableCompare(0), enableFifoFull(0), seeking(0), abortHandle(nullptr), infoTarget(nullptr), inArchive(0),
      useHle(0), settingsFile(DefaultSettingsFilePath()), configStore(nullptr), fileSystem(nullptr) {
    path[0] = '\0';
    ResetDefaults();
}

UsfPlayer::UsfPlayer(const char* filePath) : UsfPlayer() {
    // A path that does not fit is refused when the file is read.
    if (PathFits(filePath))
        strcpy(path, filePath);
    else
        pathRefused_ = filePath;
}

UsfPlayer::~UsfPlayer() {
    FreeMachine();
    delete[] stateBuffer;
}

void UsfPlayer::ResetDefaults() {
    settings.ResetDefaults();
    // ResetDefaults leaves useRecompiler as it was, so this copies the choice from the last load,
    // or the constructor's default of 1.
    useRecompilerForMachine = settings.useRecompiler != 0;
}

void UsfPlayer::LoadStoredSettings() {
    if (configStore)
        settings.Load(*configStore);
    else
        settings.Load(settingsFile);
}

bool UsfPlayer::BuildMachine() {
    // The order matters: the reset takes useRecompilerForMachine from the settings loaded earlier,
    // then the second load puts the stored values back over the defaults.
    ResetDefaults();
    LoadStoredSettings();
    memory = new Memory(useRecompilerForMachine != 0);
    if (!memory->IsReady()) {
        FreeMachine();
        return false;
    }
    CreateCpu();
    return true;
}

// Needs memory to exist already, and links the two both ways. Seek uses it to put a new CPU on the
// same memory.
void UsfPlayer::CreateCpu() {
    cpu = new CPU(this, memory);
    memory->Cpu = cpu;
    cpu->CoreChoice = uint32_t(useRecompilerForMachine);
}

// The CPU goes first: its teardown (audio, RSP, cores) may still reach the
// memory. A machine whose thread could not be stopped is left alive, since
// that thread still uses both.
void UsfPlayer::FreeMachine() {
    if (cpu) {
        cpu->StopCpuThread();
        if (cpu->ThreadLeftRunning()) {
            // Forgetting both pointers without deleting them lets a later Open build a new machine
            // beside the one still in use.
            cpu = nullptr;
            memory = nullptr;
            return;
        }
        delete cpu;
        cpu = nullptr;
    }
    delete memory;
    memory = nullptr;
}

int UsfPlayer::Open(const char* filePath) {
    paused = 0;
    // Checked before FreeMachine, so a refused path does not tear down the machine of the current
    // track.
    if (!PathFits(filePath)) {
        RefuseLongPath(filePath);
        return -1;
    }
    FreeMachine();
    // Loaded ahead of BuildMachine so that its reset finds the stored "use recompiler" choice.
    LoadStoredSettings();
    if (!BuildMachine()) return -1;
    strcpy(path, filePath);
    cpu->audio->Seek(0);
    // The audio object gets a pointer to this player's member, so each new CPU needs it set again,
    // as Seek does.
    cpu->audio->hostVolumePtr = &hostVolume;
    int result = LoadUsf();
    if (result != 0) {
        Close();
        return result;
    }
    return 0;
}

int UsfPlayer::LoadUsf() {
    if (cpu) cpu->StopCpuThread();
    UsfLoadResult loaded;
    int result = LoadUsfFiles(*this, loaded);
    if (cpu) {
        cpu->audio->endTimeMs = loaded.length.endTimeMs;
        cpu->audio->fadeMs = loaded.length.fadeMs;
        cpu->audio->volume = loaded.volume;
    }
    return result;
}

// Does nothing without a machine or a state buffer, yet still returns 0.
int UsfPlayer::Start() {
    if (cpu && stateBuffer) cpu->StartCpuThread(stateBuffer);
    return 0;
}

void UsfPlayer::Close() { FreeMachine(); }

// Reads 0 when there is no CPU or its Signature is not the expected value; GetPosition follows the
// same rule.
int UsfPlayer::GetLength() const {
    return cpu && cpu->Signature == kValidMachine ? cpu->audio->endTimeMs : 0;
}

int UsfPlayer::GetPosition() const {
    return cpu && cpu->Signature == kValidMachine ? cpu->audio->GetPosition() : 0;
}

// Going forward only gives the audio a new target. Going back needs a fresh start: the CPU is
// replaced, the memory cleared and the track run again from stateBuffer up to the target. At 60000
// ms, a seek to 90000 carries on from there, while one to 30000 starts over, and is ignored when
// seekBackwards is off.
void UsfPlayer::Seek(int targetMs) {
    seeking = 1;
    int current = GetPosition();
    if (targetMs >= current) {
        if (cpu) cpu->audio->Seek(targetMs);
    } else if (settings.seekBackwards && cpu && memory && stateBuffer) {
        // Saved now because deleting the CPU takes its audio object along.
        int endTimeMs = cpu->audio->endTimeMs;
        int fadeMs = cpu->audio->fadeMs;
        double volume = cpu->audio->volume;
        cpu->StopCpuThread();
        // If the thread could not be stopped it still uses the CPU and the memory, so neither is
        // touched.
        if (!cpu->ThreadLeftRunning()) {
            delete cpu;
            cpu = nullptr;
            memory->ClearMemory();
            CreateCpu();
            cpu->audio->endTimeMs = endTimeMs;
            cpu->audio->fadeMs = fadeMs;
            cpu->audio->volume = volume;
            cpu->audio->hostVolumePtr = &hostVolume;
            // The target is set before Start, so the new thread has it from its first step.
            cpu->audio->Seek(targetMs);
            Start();
        }
    }
    seeking = 0;
}

// Every failure returns before title or lengthMs is written, so the caller should fill in its own
// defaults first. Either output may be null to leave it out.
void UsfPlayer::GetFileInfo(char* title, int titleSize, int* lengthMs) {
    if (!pathRefused_.empty()) {
        RefuseLongPath(pathRefused_.c_str());
        return;
    }
    // Under this host a path must begin with "file:" or parse as an archive path.
    if (HostKind == HostFoobar2000 && strncmp(path, "file:", 5) != 0) {
        ArchivePath member;
        if (!ParseArchivePath(path, member)) {
            DisplayError("USF is not a regular file?\n%s", path);
            return;
        }
    }
    UsfFileSystem& files = fileSystem ? *fileSystem : DefaultFileSystem();
    std::unique_ptr<UsfFile> file = files.Open(path);
    if (!file) {
        DisplayError("Failed to open file\n%s", path);
        return;
    }
    uint8_t bytes[kPsfHeaderSize];
    PsfHeader header;
    size_t got = file->Read(bytes, sizeof bytes);
    if (ParsePsfHeader(bytes, got, PsfCheck::LettersAndVersion, header) != PsfStatus::Ok) {
        DisplayError("Not a USF file\n%s", path);
        return;
    }
    std::string tagText;
    bool hasTags = ReadTagText(*file, header, tagText);
    // The title and length rules take zero-terminated text; a NUL byte, which
    // the tag grammar reads as whitespace, must not hide the lines after it.
    std::replace(tagText.begin(), tagText.end(), '\0', ' ');
    // Null means the file has no tags, as distinct from empty ones. The pointer looks into
    // tagText, which must not be changed from here on.
    const char* tags = hasTags ? tagText.c_str() : nullptr;
    if (title && titleSize > 0) {
        if (HostKind == HostFoobar2000) {
            std::string value;
            if (tags) GetTag(tagText, "title", value);
            // The file name stands in for a title that is absent or empty, if the setting allows
            // it.
            if (value.empty() && settings.titleDefaultsToFileName) value = FileNameTitle(path);
            snprintf(title, size_t(titleSize), "%s", value.c_str());
        } else {
            FormatTitle(*this, tags, title, titleSize);
        }
    }
    if (lengthMs) *lengthMs = FileInfoLengthMs(settings, tags);
}
