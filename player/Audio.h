#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class AudioHLE;
class CPU;
class Settings;

// The host's output for the push path (Winamp): its output plug-in and the
// services around it. Every call comes from the CPU thread.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Returns the output's latency in ms, or a negative value on failure.
    virtual int Open(int sampleRate, int channels, int bitsPerSample, int bufferMs, int prebufferMs) = 0;
    virtual void Close() = 0;
    virtual void Write(const void* data, int bytes) = 0;
    // Bytes the output takes now without blocking.
    virtual int CanWrite() = 0;
    // Non-zero while written samples are still being played.
    virtual int IsPlaying() = 0;
    virtual void SetVolume(int volume) = 0;
    // Drops everything buffered; the output's time restarts at timeMs.
    virtual void Flush(int timeMs) = 0;
    virtual int GetOutputTime() = 0;
    virtual int GetWrittenTime() = 0;

    // Stream information and visualisation.
    virtual void SetInfo(int bitrate, int kiloHertz, int channels, int synchronised) = 0;
    virtual void VisInit(int latencyMs, int sampleRate) = 0;
    virtual void VisDeinit() = 0;
    virtual void VisSetInfo(int sampleRate, int channels) = 0;
    virtual void VisAddPcm(const void* data, int channels, int bitsPerSample, int timeMs) = 0;
    // A DSP processes `frames` frames in place and returns how many frames it
    // left; `samples` has room for twice the frames it is given.
    virtual bool DspActive() = 0;
    virtual int DspProcess(int16_t* samples, int frames, int bitsPerSample, int channels, int sampleRate) = 0;
    // The track has played out (Winamp: end-of-file message to the main window).
    virtual void EndOfTrack() = 0;
};

// Turns what the game hands its audio interface into the track the host plays:
// takes each AI buffer from RDRAM, applies volume, fade and the end of the
// track, keeps the play position and hands the samples on. Owned by its CPU.
//
// Two hand-off paths. With a push output (UsePushOutput) the CPU thread writes
// 16-bit blocks to it and waits for room. Without one, the CPU thread fills a
// buffer of float samples that another thread collects with TakeBuffer; the
// two alternate through bufferState (0 filling, 1 ready, -1 ended).
class Audio {
public:
    explicit Audio(CPU* machine);
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Selects the push path; must be called before the first AI buffer. The
    // output must outlive this object, whose teardown closes it.
    void UsePushOutput(AudioOutput* output);

    // --- CPU thread: the AI registers.
    // A write of AI_LEN_REG: the buffer, the audio timer and AI_STATUS_REG.
    void AiLenChanged();
    // A read of AI_LEN_REG.
    uint32_t AiReadLength();
    // A write of AI_DACRATE_REG (and the machine start). videoSystem: 0 NTSC,
    // 1 PAL, 2 MPAL.
    void SetFrequency(int videoSystem);
    // One buffer of len bytes of 16-bit stereo samples in RDRAM's host-order
    // words.
    void WriteSamples(const uint16_t* samples, uint32_t len);
    // True while a fast seek may skip audio work.
    bool SkipRspWork() const;

    // --- Host threads.
    // Output before targetMs is discarded.
    void Seek(double targetMs);
    int GetPosition() const;
    // Waits for the next block of float samples (left and right alternating)
    // and moves it into `samples`; false once the track has ended.
    bool TakeBuffer(std::vector<float>& samples);
    // Once the track has ended: moves out what the hand-off still held, which
    // a host that stops at the end drops (for a track without a fade, the
    // last part of its sound); false when nothing is left.
    bool TakeRemainder(std::vector<float>& samples);

    // Members, in this order.
    int endTimeMs = 0;                   // 0 or less: the track never ends
    int fadeMs = 0;
    double volume = 1.0;
    int* hostVolumePtr;                  // the host's volume, 0..255
    uint8_t* ring = nullptr;             // 16-bit samples (push) or floats
    int16_t volumeTable[65536];          // push path: sample bit pattern -> scaled sample
    uint32_t lastDacRate = 0;            // 0 = none
    int writeIndex = 0;                  // bytes (push) or float slots
    int readIndex = 0;                   // bytes (push)
    uint32_t pendingBytes = 0;
    std::atomic<int> sampleRate{0};
    std::atomic<int> outputOpen{0};
    std::atomic<double> positionMs{0};   // first sample of the last buffer written
    double blockEndMs = 0;               // just after that buffer
    std::atomic<double> seekTargetMs{0};
    int outputLatency = 0;
    int silenceCount = 0;
    std::atomic<int> bufferState{0};
    uint32_t blockBytes;
    int blockFrames;
    uint32_t ringBytes;                  // size of ring; the push path wraps there
    double lastLoudSample = 0;           // in 16-bit units
    CPU* machine;
    // State of the high-level audio emulation, made by its first task; null
    // until then.
    AudioHLE* hle = nullptr;

    // Set once the track has ended (its end time, silence, or no usable
    // sample rate); later buffers are no longer captured.
    std::atomic<int> trackEnded{0};

private:
    // Takes the AI buffer from RDRAM; bytes beyond RDRAM play as silence.
    void CaptureBuffer();
    void StartOutput();
    bool OpenOutput();
    void CloseOutput();
    void BuildVolumeTable();
    // The end of the track: the output drains and closes, the host is told.
    void EndTrack();
    void SetBufferState(int state);
    // Blocks the CPU thread until the collector has taken the ready block;
    // false when the machine is being stopped.
    bool WaitUntilTaken();
    void HandOffPush();
    void HandOffCollected();
    // The sample's level after the fade (or the end) at timeMs.
    double Faded(double base, double timeMs) const;
    // True once the silence that ends the track is complete.
    bool CountSilence(double level);
    // Once silence ends the track: of the waitingBytes now in the ring, only
    // the sound before the silence stays for the host.
    void KeepSoundBeforeSilence(uint32_t waitingBytes);
    bool StopRequested() const;
    const Settings& UserSettings() const;
    void SetBlockFrames(int frames);
    void AllocateRing();

    AudioOutput* output = nullptr;
    int ownHostVolume = 4;
    int64_t silenceLimit = 0;            // silent samples that end the track; 0 = off
    std::vector<uint16_t> dmaScratch;    // AI buffers that reach beyond RDRAM
    std::vector<int16_t> dspScratch;     // push path: a block with room to grow
    std::mutex handOffMutex;
    std::condition_variable handOffChanged;
    int activeTakers = 0;                // threads inside TakeBuffer
};
