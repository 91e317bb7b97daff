/*
 * Prints the tags and play times of USF files, either as aligned text or as one JSON object per
 * line. RunInfo takes the options, loads the settings once, then fills a fresh FileInfo for each
 * path through ReadFileInfo and hands it to one of the two printers. The table of shown tags
 * drives both reading and printing, so an index means the same tag in the table, in present and in
 * values. A file that cannot be read is reported and skipped, and the rest are still shown.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "player/Settings.h"
#include "player/UsfPlayerLength.h"
#include "usf/TagBlock.h"
#include "usf/TimeValue.h"
#include "usf/Title.h"

namespace {

// The tags shown, in order, with the key each has in the JSON output.
struct ShownTag {
    const char* tag;
    // The two names differ for "_lib", which is shown as "lib" in the text output too.
    const char* key;
};
const ShownTag kShownTags[] = {
    {"game", "game"},       {"artist", "artist"}, {"year", "year"},       {"genre", "genre"},
    {"track", "track"},     {"copyright", "copyright"}, {"usfby", "usfby"}, {"tagger", "tagger"},
    {"comment", "comment"}, {"volume", "volume"}, {"_lib", "lib"},
};
constexpr size_t kShownTagCount = sizeof kShownTags / sizeof kShownTags[0];

struct FileInfo {
    std::string title;
    // Tells a missing tag from an empty one; values[i] counts only where present[i] is true.
    bool present[kShownTagCount] = {};
    std::string values[kShownTagCount];
    int lengthMs = 0;
    int fadeMs = 0;
    int totalMs = 0;
};

bool ReadFileInfo(const std::string& path, const Settings& settings, FileInfo& info) {
    std::string text;
    TagBlockInfo block;
    TagStatus status = ReadTagBlock(path.c_str(), TagHost::Foobar2000, text, SIZE_MAX, &block);
    if (status != TagStatus::Ok) {
        ReportTagFailure(path, status);
        return false;
    }
    // To the tag grammar a NUL byte is whitespace like a space; as a space it
    // lets the whole text through the routines that take zero-terminated text.
    std::replace(text.begin(), text.end(), '\0', ' ');
    // Points into text, which must therefore stay unchanged until the title and the length have
    // been worked out. Null stands for a file without a tag block.
    const char* tags = block.present ? text.c_str() : nullptr;
    info.title = FormatTitle(path.c_str(), settings.titleFormat, settings.titleDefaultsToFileName != 0, tags);
    for (size_t i = 0; i < kShownTagCount; i++) {
        info.present[i] = tags != nullptr && GetTag(text, kShownTags[i].tag, info.values[i]) == 0;
    }
    TrackLength length = FileInfoLength(settings, tags);
    info.totalMs = length.endTimeMs;
    info.fadeMs = length.fadeMs;
    // The end time includes the fade, so an end of 150000 ms with a fade of 10000 gives a length
    // of 140000. The subtraction is done in 64 bits so that it cannot overflow an int.
    info.lengthMs = int(int64_t(length.endTimeMs) - length.fadeMs);
    return true;
}

// A value of several lines continues under its first line.
void PrintField(FILE* out, const char* name, const std::string& value) {
    fprintf(out, "  %-11s", (std::string(name) + ":").c_str());
    for (char c : value) {
        fputc(c, out);
        if (c == '\n') {
            fprintf(out, "  %-11s", "");
        }
    }
    fputc('\n', out);
}

void PrintTime(FILE* out, const char* name, int ms) {
    PrintField(out, name, std::to_string(ms) + " ms (" + FormatTime(ms) + ")");
}

void PrintText(FILE* out, const std::string& path, const FileInfo& info) {
    fprintf(out, "%s\n", path.c_str());
    PrintField(out, "title", info.title);
    for (size_t i = 0; i < kShownTagCount; i++) {
        // A missing tag prints like an empty one here; only the JSON output tells them apart, with
        // null against "".
        PrintField(out, kShownTags[i].key, info.present[i] ? info.values[i] : "");
    }
    PrintTime(out, "length", info.lengthMs);
    PrintTime(out, "fade", info.fadeMs);
    PrintTime(out, "total", info.totalMs);
}

void PrintJson(FILE* out, const std::string& path, const FileInfo& info) {
    // Path, title and tag values all go through JsonString, which escapes line breaks, so the
    // object stays on one line.
    std::string line = "{\"path\":" + JsonString(path) + ",\"title\":" + JsonString(info.title);
    for (size_t i = 0; i < kShownTagCount; i++) {
        line += ",\"" + std::string(kShownTags[i].key) + "\":" + (info.present[i] ? JsonString(info.values[i]) : "null");
    }
    line += ",\"length_ms\":" + std::to_string(info.lengthMs) + ",\"fade_ms\":" + std::to_string(info.fadeMs) +
            ",\"total_ms\":" + std::to_string(info.totalMs) + "}\n";
    fputs(line.c_str(), out);
}

}  // namespace

int RunInfo(Arguments& arguments, const CommandContext& context) {
    bool json = arguments.TakeFlag("--json");
    // Has to follow the taking of --json and come before TakeOperands, which would return an
    // unknown option as a file name.
    if (std::optional<std::string> stray = arguments.StrayOption()) {
        return UsageError("info: unknown option %s", stray->c_str());
    }
    std::vector<std::string> files = arguments.TakeOperands();
    if (files.empty()) {
        return UsageError("info: no FILE given");
    }
    Settings settings;
    if (!context.LoadSettings(settings)) {
        return ExitUsage;
    }
    int status = ExitOk;
    for (const std::string& path : files) {
        FileInfo info;
        if (!ReadFileInfo(path, settings, info)) {
            // Stays set even if later files succeed, so the exit status tells of a failure
            // anywhere in the list.
            status = ExitFileFailed;
            continue;
        }
        (json ? PrintJson : PrintText)(context.out, path, info);
        fflush(context.out);
    }
    return status;
}
