/*
 * Builds a track title by copying a format string and replacing each %name% field with a value
 * from the tag text. The buffer form bounds the player's path and format, hands them to the string
 * form, and cuts the finished title to the caller's size. Null tag text skips the format and uses
 * the file name alone.
 */
#include "usf/Title.h"

#include <cstring>

#include "player/UsfPlayer.h"
#include "usf/TagText.h"

std::string FileNameTitle(const char* path) {
    std::string_view name(path);
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    size_t dot = name.rfind('.');
    // A lone leading dot does not start an extension: "a.b.usf" becomes "a.b", but ".usf" stays
    // whole.
    if (dot != std::string_view::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    return std::string(name);
}

std::string FormatTitle(const char* path, const char* titleFormat, bool defaultsToFileName,
                        const char* tagText) {
    if (tagText == nullptr) {
        return FileNameTitle(path);
    }
    std::string_view format(titleFormat);
    std::string title;
    for (size_t i = 0; i < format.size(); i++) {
        if (format[i] != '%') {
            title += format[i];
            continue;
        }
        size_t close = format.find('%', i + 1);
        // A "%" without a partner ends the title there, so "A 50% off" gives "A 50".
        if (close == std::string_view::npos) {
            break;
        }
        std::string_view name = format.substr(i + 1, close - i - 1);
        // The loop's own increment then steps past the closing "%".
        i = close;
        std::string value;
        if (name == "file") {
            value = path;
        } else {
            char part[kTagValueSize];
            GetTag(tagText, name, part, sizeof part);
            value = part;
        }
        // One empty field is enough to discard the text already gathered.
        if (value.empty() && defaultsToFileName) {
            return path;
        }
        title += value;
    }
    return title;
}

void FormatTitle(const UsfPlayer& player, const char* tagText, char* title, int titleSize) {
    if (titleSize <= 0) {
        return;
    }
    // Both fields are fixed arrays that a host may have filled to the brim.
    std::string path(player.path, strnlen(player.path, sizeof player.path));
    std::string format(player.settings.titleFormat,
                       strnlen(player.settings.titleFormat, sizeof player.settings.titleFormat));
    std::string text = FormatTitle(path.c_str(), format.c_str(), player.settings.titleDefaultsToFileName != 0, tagText);
    // The early return keeps titleSize - 1 from going negative; a size of 1 leaves room for just
    // the terminator.
    size_t size = text.size() < size_t(titleSize - 1) ? text.size() : size_t(titleSize - 1);
    memcpy(title, text.data(), size);
    title[size] = '\0';
}
