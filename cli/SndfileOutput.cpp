/*
 * Holds the libsndfile calls that the outputs share. An output opens its file with the SF_INFO
 * built here, sets the tags, then writes frames; the handle stays the caller's to close.
 */
#include "cli/SndfileOutput.h"

#include <strings.h>

namespace SndfileOutput {

int FormatFor(const std::string& target) {
    const size_t n = target.size();
    // The length test keeps the pointer inside the string; "a.FLAC" has 6 characters, so the
    // compare starts at index 1.
    const bool flac = n >= 5 && strcasecmp(target.c_str() + n - 5, ".flac") == 0;
    return (flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
}

SF_INFO Info(int sampleRate, int format) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = kChannels;
    info.format = format;
    return info;
}

void WriteMetadata(SNDFILE* file, const RenderMetadata& metadata) {
    // value refers to the caller's strings; nothing is copied for the table.
    const struct {
        int kind;
        const std::string& value;
    } strings[] = {
        {SF_STR_TITLE, metadata.title},     {SF_STR_ARTIST, metadata.artist},
        {SF_STR_ALBUM, metadata.album},     {SF_STR_DATE, metadata.date},
        {SF_STR_COMMENT, metadata.comment}, {SF_STR_GENRE, metadata.genre},
        {SF_STR_TRACKNUMBER, metadata.trackNumber},
    };
    // A tag the format cannot hold is left out; the sound matters more.
    for (const auto& s : strings) {
        if (!s.value.empty()) sf_set_string(file, s.kind, s.value.c_str());
    }
    sf_set_string(file, SF_STR_SOFTWARE, "sondrel");
}

bool WriteFrames(SNDFILE* file, const int16_t* frames, size_t count, std::string& error) {
    // sf_writef_short counts frames, not single values, so a count of 100 reads 200 samples.
    const sf_count_t written = sf_writef_short(file, frames, sf_count_t(count));
    if (written == sf_count_t(count)) return true;
    error = sf_strerror(file);
    return false;
}

}  // namespace SndfileOutput
