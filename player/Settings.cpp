/*
 * Carries the playback settings between memory, a settings file and a host's configuration
 * variables. One table, kFields, ties each setting's file key and GUID to its kind and its member,
 * and both loads and both saves walk that table. The file side turns values into text with
 * FormatField and back with ParseField, while the store side passes integers and strings directly.
 * Loading overwrites only what the source holds, so the values already in the object serve as
 * defaults. The display-errors flag belongs to no object: loading it through one Settings changes
 * it for the whole process.
 */
#include "player/Settings.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "player/ConfigStore.h"
#include "player/IniFile.h"

std::atomic<int> DisplayErrors{0};

// The position in the table is the stored "CPU priority" value, so the order must stay: value 3,
// the built-in default, is "Normal" with thread priority 0.
const CpuPriority kCpuPriorities[7] = {
    {"Idle", -15},
    {"Lowest", -2},
    {"Below Normal", -1},
    {"Normal", 0},
    {"Above Normal", 1},
    {"Highest (not recommended)", 2},
    {"Time Critical (not recommended)", 15},
};

namespace {

// How a setting is written as text and kept in the host's variables.
enum class Kind {
    Text,          // "title format"
    YesNo,         // "Yes" / "No"
    Int,           // "%i"
    Long,          // "%li"
    Double,        // "%lf"; a float's bits in the host's integer variable
    DisplayFlag,   // Yes/No kept in the module-wide DisplayErrors
};

// One row per setting. Only the member pointer that fits the kind is set and the others are null,
// so code must look at the kind before it follows a pointer; Text and DisplayFlag rows have no
// member pointer at all.
struct Field {
    const char* key;
    const char* guid;
    Kind kind;
    int Settings::*intMember;
    long Settings::*longMember;
    double Settings::*doubleMember;
};

constexpr Field YesNo(const char* key, const char* guid, int Settings::*member) {
    return {key, guid, Kind::YesNo, member, nullptr, nullptr};
}
constexpr Field Int(const char* key, const char* guid, int Settings::*member) {
    return {key, guid, Kind::Int, member, nullptr, nullptr};
}
constexpr Field Long(const char* key, const char* guid, long Settings::*member) {
    return {key, guid, Kind::Long, nullptr, member, nullptr};
}

// The settings file's key order: Save writes them so.
const Field kFields[] = {
    {"title format", "{F63B3203-76B0-4F6A-83FB-AD0C3BC2F7F1}", Kind::Text, nullptr, nullptr, nullptr},
    YesNo("use recompiler", "{B778DC8D-0069-464F-85B2-4D3226F552F8}", &Settings::useRecompiler),
    YesNo("Audio HLE", "{394C728D-5F34-472B-A72A-2C82CBDFE722}", &Settings::audioHle),
    YesNo("Auto Audio HLE", "{E8D28CFF-22B3-4FAC-987A-4B7E7F6744E1}", &Settings::autoAudioHle),
    YesNo("RSP Sections", "{5F1CDD39-E7E2-4F86-A612-92A416708BB7}", &Settings::rspSections),
    YesNo("round frequency", "{4C0997AD-4E83-459B-9932-07332BC858C2}", &Settings::roundFrequency),
    YesNo("soft amplify", "{482B1A44-64E7-4062-A326-B2ED5B3B89D0}", &Settings::softAmplify),
    YesNo("detect silence", "{B16E5479-3128-4034-859E-96C60CC021FD}", &Settings::detectSilence),
    YesNo("fast seek", "{8EAFC49F-7A66-4DED-B7AD-051A04F3B8AB}", &Settings::fastSeek),
    YesNo("seek backwards", "{0D4192EA-2D1E-4038-8D0D-D41294B8F782}", &Settings::seekBackwards),
    YesNo("ignore track length", "{D22E51BD-3AEA-4F02-8B05-CA8999BBA6D3}", &Settings::ignoreTrackLength),
    YesNo("use default track length", "{1D6716F4-CD44-4D98-A743-60CA0AD137FC}", &Settings::useDefaultTrackLength),
    YesNo("always use given track length", "{C1E95E92-2EDF-4AD6-AD00-7D2311C248FC}",
          &Settings::alwaysUseGivenTrackLength),
    YesNo("title defaults to file name", "{20C32B00-7333-4895-A038-CF0A2C68F28C}",
          &Settings::titleDefaultsToFileName),
    Int("CPU priority", "{0E3CFADF-3516-4712-B219-52A779D639BC}", &Settings::cpuPriority),
    Int("fade type", "{49AB9F71-1936-4A72-93E0-29EA8CE76D07}", &Settings::fadeType),
    Long("default length", "{92CBBCA4-2FF8-4FBE-8F5E-AF34437274DF}", &Settings::defaultLength),
    Long("default fade length", "{18954BE9-ABB9-45E9-9115-17E42ACBEBAC}", &Settings::defaultFadeLength),
    Int("detect silence length", "{AEA6BEDB-B41E-4BE7-AB15-2D20FC35C13E}", &Settings::detectSilenceLength),
    {"default volume", "{6C51B31A-2D71-4481-B5DD-EDB545C4E5BF}", Kind::Double, nullptr, nullptr,
     &Settings::defaultVolume},
    {"display errors", "{99B562BD-66DC-4B7C-A727-855D44E5F437}", Kind::DisplayFlag, nullptr, nullptr, nullptr},
};

// The kind is tested first because a DisplayFlag row's intMember is null.
int YesNoFlag(const Settings& settings, const Field& field) {
    return field.kind == Kind::DisplayFlag ? DisplayErrors.load() : settings.*field.intMember;
}

// Gives the text ParseField reads back. Doubles keep six decimals, so 1.0 becomes "1.000000" and
// 0.1234567 becomes "0.123457".
std::string FormatField(const Settings& settings, const Field& field) {
    char text[64];
    switch (field.kind) {
    case Kind::Text: return settings.titleFormat;
    case Kind::YesNo:
    case Kind::DisplayFlag: return YesNoFlag(settings, field) ? "Yes" : "No";
    case Kind::Int: snprintf(text, sizeof text, "%i", settings.*field.intMember); break;
    case Kind::Long: snprintf(text, sizeof text, "%li", settings.*field.longMember); break;
    case Kind::Double: snprintf(text, sizeof text, "%lf", settings.*field.doubleMember); break;
    }
    return text;
}

// Cuts the text to 255 characters and always ends it with a zero. The text must not be titleFormat
// itself, since snprintf does not allow source and destination to overlap.
void CopyTitleFormat(Settings& settings, const char* text) {
    snprintf(settings.titleFormat, sizeof settings.titleFormat, "%s", text);
}

// Integers are read as "%i" reads them (decimal, 0x hexadecimal, 0 octal); a
// text that holds no number leaves the setting as it was.
template <typename Number>
void ParseInteger(const char* text, Number& target) {
    char* end = nullptr;
    long value = strtol(text, &end, 0);
    if (end == text) return;
    // Where long is wider than int, a large number is held at the int limits instead of being cut
    // to its low bits: "3000000000" gives 2147483647. Where both have the same size, strtol has
    // already limited the value.
    if (sizeof(Number) < sizeof(long)) {
        if (value > INT_MAX) value = INT_MAX;
        if (value < INT_MIN) value = INT_MIN;
    }
    target = Number(value);
}

void ParseField(Settings& settings, const Field& field, const char* text) {
    switch (field.kind) {
    case Kind::Text: CopyTitleFormat(settings, text); break;
    // Only the exact text "Yes" turns a flag on; "yes", "1" or " Yes" turn it off.
    case Kind::YesNo: settings.*field.intMember = strcmp(text, "Yes") == 0; break;
    case Kind::DisplayFlag: DisplayErrors.store(strcmp(text, "Yes") == 0); break;
    case Kind::Int: ParseInteger(text, settings.*field.intMember); break;
    case Kind::Long: ParseInteger(text, settings.*field.longMember); break;
    case Kind::Double: {
        char* end = nullptr;
        double value = strtod(text, &end);
        // As with the integers, a text without a number changes nothing.
        if (end != text) settings.*field.doubleMember = value;
        break;
    }
    }
}

// The store has no floating-point type, so the value travels as the bits of a float: 1.0 is kept
// as 0x3F800000. memcpy copies the bits without breaking the aliasing rules. Narrowing to float
// drops precision, so 0.1 comes back slightly different.
int FloatBits(double value) {
    float narrow = float(value);
    int bits;
    memcpy(&bits, &narrow, sizeof bits);
    return bits;
}

// The inverse of FloatBits; the two must agree on the float format for stored volumes to survive.
double FromFloatBits(int bits) {
    float narrow;
    memcpy(&narrow, &bits, sizeof narrow);
    return narrow;
}

// A file from another version gets this version's text and every key it
// lacks, at the current values; the values the user already has stay.
void CompleteFile(const Settings& settings, const char* file) {
    IniWriteString(kSettingsSection, "version", kSettingsVersion, file);
    // Asking for the key rather than its value means that a line such as "fade type=" counts as
    // present and is not overwritten.
    for (const Field& field : kFields)
        if (!IniHasKey(kSettingsSection, field.key, file))
            IniWriteString(kSettingsSection, field.key, FormatField(settings, field).c_str(), file);
}

}  // namespace

Settings::Settings() {
    // ResetDefaults leaves this member alone, so without this line it would start with an
    // indeterminate value.
    useRecompiler = 1;
    ResetDefaults();
}

// DisplayErrors keeps its value here, since it is not a member.
void Settings::ResetDefaults() {
    CopyTitleFormat(*this, "%game% - %title%");
    audioHle = 0;
    autoAudioHle = 0;
    rspSections = 0;
    roundFrequency = 0;
    softAmplify = 0;
    detectSilence = 0;
    fastSeek = 0;
    seekBackwards = 1;
    ignoreTrackLength = 0;
    useDefaultTrackLength = 1;
    alwaysUseGivenTrackLength = 0;
    titleDefaultsToFileName = 1;
    // An index into kCpuPriorities, not a thread priority.
    cpuPriority = 3;
    fadeType = FadeLinear;
    defaultLength = 180;
    defaultFadeLength = 10;
    detectSilenceLength = 6;
    defaultVolume = 1.0;
}

void Settings::Load(const std::string& settingsFile) {
    if (settingsFile.empty()) return;
    const char* file = settingsFile.c_str();
    // Serves every key in turn, and is as large as titleFormat so that the longest title format
    // that fits the member is read whole.
    char text[kTitleFormatSize];
    // A missing file or "version" key reads as "", which differs from this build's version, so the
    // file is completed before the settings are read from it.
    IniReadString(kSettingsSection, "version", "", text, sizeof text, file);
    if (strcmp(text, kSettingsVersion) != 0) CompleteFile(*this, file);
    for (const Field& field : kFields) {
        IniReadString(kSettingsSection, field.key, "", text, sizeof text, file);
        // An empty value is treated like a missing key and keeps the current setting.
        if (text[0]) ParseField(*this, field, text);
    }
}

// Each key is a separate IniWriteString, so existing keys keep their place and other sections
// stay; the table's order shows only for keys the section did not have. With an empty path each
// write returns false and nothing is saved.
void Settings::Save(const std::string& settingsFile) const {
    const char* file = settingsFile.c_str();
    IniWriteString(kSettingsSection, "version", kSettingsVersion, file);
    for (const Field& field : kFields) IniWriteString(kSettingsSection, field.key, FormatField(*this, field).c_str(), file);
}

// The current value goes in as the initial one, so a variable the store has never held leaves its
// setting alone. The exception is the volume, which passes through FloatBits either way and is
// rounded to float precision even then.
void Settings::Load(ConfigStore& store) {
    for (const Field& field : kFields) {
        switch (field.kind) {
        case Kind::Text: CopyTitleFormat(*this, store.GetString(field.guid, titleFormat).c_str()); break;
        case Kind::YesNo:
        case Kind::Int: this->*field.intMember = store.GetInt(field.guid, this->*field.intMember); break;
        // The store holds int, so the lengths are narrowed on the way in and out.
        case Kind::Long: this->*field.longMember = store.GetInt(field.guid, int(this->*field.longMember)); break;
        case Kind::Double:
            this->*field.doubleMember = FromFloatBits(store.GetInt(field.guid, FloatBits(this->*field.doubleMember)));
            break;
        case Kind::DisplayFlag: DisplayErrors.store(store.GetInt(field.guid, DisplayErrors.load())); break;
        }
    }
}

void Settings::Save(ConfigStore& store) const {
    for (const Field& field : kFields) {
        switch (field.kind) {
        case Kind::Text: store.SetString(field.guid, titleFormat); break;
        // Flags are stored as their number here, not as "Yes" or "No", and so share the branch for
        // plain integers.
        case Kind::YesNo:
        case Kind::Int: store.SetInt(field.guid, this->*field.intMember); break;
        case Kind::Long: store.SetInt(field.guid, int(this->*field.longMember)); break;
        case Kind::Double: store.SetInt(field.guid, FloatBits(this->*field.doubleMember)); break;
        case Kind::DisplayFlag: store.SetInt(field.guid, DisplayErrors.load()); break;
        }
    }
}

// An empty variable counts as unset. The "" result is usable as it stands: Load returns at once
// for it and Save writes nothing.
std::string DefaultSettingsFilePath() {
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && config[0]) return std::string(config) + "/sondrel/sondrel.ini";
    const char* home = getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.config/sondrel/sondrel.ini";
    return "";
}
