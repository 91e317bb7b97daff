#pragma once

#include <string>

// The tags a track carries into its output file.
struct RenderMetadata {
    std::string title;
    std::string artist;
    std::string album;        // the "game" tag
    std::string date;         // the "year" tag
    std::string comment;
    std::string genre;
    std::string trackNumber;  // the "track" tag
};

// The track file's own tags (a library's tags describe the set, not the
// track). A file without a tag block gives empty values.
RenderMetadata ReadRenderMetadata(const std::string& path);
