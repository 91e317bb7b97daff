/*
 * Reads a track's tag block and copies chosen tags into the fields of the output file's metadata,
 * with "game" going to the album and "year" to the date.
 */
#include "cli/RenderMetadata.h"

#include "usf/TagBlock.h"
#include "usf/TagText.h"

RenderMetadata ReadRenderMetadata(const std::string& path) {
    RenderMetadata metadata;
    std::string text;
    if (ReadTagBlock(path.c_str(), TagHost::Foobar2000, text) != TagStatus::Ok) return metadata;
    const struct {
        const char* tag;
        std::string& value;
    } fields[] = {
        {"title", metadata.title}, {"artist", metadata.artist},   {"game", metadata.album},
        {"year", metadata.date},   {"comment", metadata.comment}, {"genre", metadata.genre},
        {"track", metadata.trackNumber},
    };
    for (const auto& field : fields) {
        // The references write straight into metadata; clearing makes sure that a failed lookup
        // leaves an empty value.
        if (GetTag(text, field.tag, field.value) != 0) field.value.clear();
    }
    return metadata;
}
