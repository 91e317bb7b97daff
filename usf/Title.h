#pragma once

#include <string>

class UsfPlayer;

// The Winamp title of the player's file, cut to titleSize - 1 bytes. The
// "title format" is copied with each %name% replaced by the tag's value
// (%file% by the player's path); with "title defaults to file name" on, an
// empty value makes the whole title the path. `tagText` null means the file
// has no tag block: the title is then the file name without directory and
// extension, whatever the format.
void FormatTitle(const UsfPlayer& player, const char* tagText, char* title, int titleSize);

// The same from the parts of the player it reads.
std::string FormatTitle(const char* path, const char* titleFormat, bool defaultsToFileName,
                        const char* tagText);

// The file name of `path` without its directory ("/" or "\") and extension.
std::string FileNameTitle(const char* path);
