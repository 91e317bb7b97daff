/*
 * Checks the defaults of Settings and its two ways of being stored: as lines of an INI file and as
 * variables keyed by GUIDs in a config store. Most tests loop over Changes(), which moves one
 * setting at a time away from its default and can tell whether it has moved, so a key tied to the
 * wrong member is noticed. The flag for showing errors is global and not a member of Settings, so
 * the tests that depend on it set it themselves.
 */
#include "player/Settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "player/ConfigStore.h"
#include "player/IniFile.h"
#include "tests/player/settings/TempFile.h"

namespace {

// Compared byte for byte, so order, spelling and the six decimals of the volume all count. The
// blank first line is what the INI writer puts before a section it adds.
const char kDefaultFile[] =
    "\r\n[Sondrel]\r\n"
    "version=Sondrel v1.5 beta Apr 10 2008\r\n"
    "title format=%game% - %title%\r\n"
    "use recompiler=Yes\r\n"
    "Audio HLE=No\r\n"
    "Auto Audio HLE=No\r\n"
    "RSP Sections=No\r\n"
    "round frequency=No\r\n"
    "soft amplify=No\r\n"
    "detect silence=No\r\n"
    "fast seek=No\r\n"
    "seek backwards=Yes\r\n"
    "ignore track length=No\r\n"
    "use default track length=Yes\r\n"
    "always use given track length=No\r\n"
    "title defaults to file name=Yes\r\n"
    "CPU priority=3\r\n"
    "fade type=0\r\n"
    "default length=180\r\n"
    "default fade length=10\r\n"
    "detect silence length=6\r\n"
    "default volume=1.000000\r\n"
    "display errors=No\r\n";

// A setting set away from its default, and how to see it.
struct Change {
    const char* key;
    // The value as the file spells it; it has to describe the same state that set produces.
    const char* text;
    // The variable's key in the config store, written out here so that a changed key in the code
    // under test is noticed.
    const char* guid;
    std::function<void(Settings&)> set;
    // Has to be false for default settings, since several tests take a true answer as proof that a
    // value was carried over.
    std::function<bool(const Settings&)> isSet;
};

// Covers each key of kDefaultFile except version and display errors; a new setting needs an entry
// here and a line there. The volume of 0.75 is exact both as float and as double, so comparing
// with == holds even after it has passed through the store as a float.
std::vector<Change> Changes() {
    return {
        {"title format", "%title%", "{F63B3203-76B0-4F6A-83FB-AD0C3BC2F7F1}",
         [](Settings& s) { strcpy(s.titleFormat, "%title%"); },
         [](const Settings& s) { return strcmp(s.titleFormat, "%title%") == 0; }},
        {"use recompiler", "No", "{B778DC8D-0069-464F-85B2-4D3226F552F8}", [](Settings& s) { s.useRecompiler = 0; },
         [](const Settings& s) { return s.useRecompiler == 0; }},
        {"Audio HLE", "Yes", "{394C728D-5F34-472B-A72A-2C82CBDFE722}", [](Settings& s) { s.audioHle = 1; },
         [](const Settings& s) { return s.audioHle == 1; }},
        {"Auto Audio HLE", "Yes", "{E8D28CFF-22B3-4FAC-987A-4B7E7F6744E1}", [](Settings& s) { s.autoAudioHle = 1; },
         [](const Settings& s) { return s.autoAudioHle == 1; }},
        {"RSP Sections", "Yes", "{5F1CDD39-E7E2-4F86-A612-92A416708BB7}", [](Settings& s) { s.rspSections = 1; },
         [](const Settings& s) { return s.rspSections == 1; }},
        {"round frequency", "Yes", "{4C0997AD-4E83-459B-9932-07332BC858C2}",
         [](Settings& s) { s.roundFrequency = 1; }, [](const Settings& s) { return s.roundFrequency == 1; }},
        {"soft amplify", "Yes", "{482B1A44-64E7-4062-A326-B2ED5B3B89D0}", [](Settings& s) { s.softAmplify = 1; },
         [](const Settings& s) { return s.softAmplify == 1; }},
        {"detect silence", "Yes", "{B16E5479-3128-4034-859E-96C60CC021FD}", [](Settings& s) { s.detectSilence = 1; },
         [](const Settings& s) { return s.detectSilence == 1; }},
        {"fast seek", "Yes", "{8EAFC49F-7A66-4DED-B7AD-051A04F3B8AB}", [](Settings& s) { s.fastSeek = 1; },
         [](const Settings& s) { return s.fastSeek == 1; }},
        {"seek backwards", "No", "{0D4192EA-2D1E-4038-8D0D-D41294B8F782}", [](Settings& s) { s.seekBackwards = 0; },
         [](const Settings& s) { return s.seekBackwards == 0; }},
        {"ignore track length", "Yes", "{D22E51BD-3AEA-4F02-8B05-CA8999BBA6D3}",
         [](Settings& s) { s.ignoreTrackLength = 1; }, [](const Settings& s) { return s.ignoreTrackLength == 1; }},
        {"use default track length", "No", "{1D6716F4-CD44-4D98-A743-60CA0AD137FC}",
         [](Settings& s) { s.useDefaultTrackLength = 0; },
         [](const Settings& s) { return s.useDefaultTrackLength == 0; }},
        {"always use given track length", "Yes", "{C1E95E92-2EDF-4AD6-AD00-7D2311C248FC}",
         [](Settings& s) { s.alwaysUseGivenTrackLength = 1; },
         [](const Settings& s) { return s.alwaysUseGivenTrackLength == 1; }},
        {"title defaults to file name", "No", "{20C32B00-7333-4895-A038-CF0A2C68F28C}",
         [](Settings& s) { s.titleDefaultsToFileName = 0; },
         [](const Settings& s) { return s.titleDefaultsToFileName == 0; }},
        {"CPU priority", "6", "{0E3CFADF-3516-4712-B219-52A779D639BC}", [](Settings& s) { s.cpuPriority = 6; },
         [](const Settings& s) { return s.cpuPriority == 6; }},
        {"fade type", "2", "{49AB9F71-1936-4A72-93E0-29EA8CE76D07}", [](Settings& s) { s.fadeType = 2; },
         [](const Settings& s) { return s.fadeType == 2; }},
        {"default length", "95", "{92CBBCA4-2FF8-4FBE-8F5E-AF34437274DF}", [](Settings& s) { s.defaultLength = 95; },
         [](const Settings& s) { return s.defaultLength == 95; }},
        {"default fade length", "4", "{18954BE9-ABB9-45E9-9115-17E42ACBEBAC}",
         [](Settings& s) { s.defaultFadeLength = 4; }, [](const Settings& s) { return s.defaultFadeLength == 4; }},
        {"detect silence length", "11", "{AEA6BEDB-B41E-4BE7-AB15-2D20FC35C13E}",
         [](Settings& s) { s.detectSilenceLength = 11; },
         [](const Settings& s) { return s.detectSilenceLength == 11; }},
        {"default volume", "0.750000", "{6C51B31A-2D71-4481-B5DD-EDB545C4E5BF}",
         [](Settings& s) { s.defaultVolume = 0.75; }, [](const Settings& s) { return s.defaultVolume == 0.75; }},
    };
}

// The version line keeps Load from filling the file up first, so that keys not listed in a test
// really are missing.
std::string FileWith(const std::string& lines) { return "[Sondrel]\r\nversion=" + std::string(kSettingsVersion) + "\r\n" + lines; }

TEST(Settings, SaveWritesEveryKeyInOrderWithTheDefaults) {
    TempFile file;
    // Save writes this global as the last line, so it has to be off to match the "No" expected
    // there.
    DisplayErrors = 0;
    Settings().Save(file.path());
    EXPECT_EQ(file.Read(), kDefaultFile);
}

TEST(Settings, ResetDefaultsKeepsUseRecompiler) {
    for (const Change& change : Changes()) {
        Settings settings;
        change.set(settings);
        settings.ResetDefaults();
        // The entry for this key switches the recompiler off. After the reset it has to be still
        // off, while the other settings are back at their defaults.
        bool keeps = std::string(change.key) == "use recompiler";
        EXPECT_EQ(change.isSet(settings), keeps) << change.key;
    }
}

TEST(Settings, EachKeyOfTheFileReachesItsSetting) {
    for (const Change& change : Changes()) {
        TempFile file;
        // The file holds a single setting, so any other one that moves shows a key read into the
        // wrong member.
        file.Write(FileWith(std::string(change.key) + "=" + change.text + "\r\n"));
        Settings settings;
        settings.Load(file.path());
        EXPECT_TRUE(change.isSet(settings)) << change.key;
        for (const Change& other : Changes()) {
            if (std::string(other.key) == change.key) continue;
            EXPECT_FALSE(other.isSet(settings)) << change.key << " moved " << other.key;
        }
    }
}

TEST(Settings, FileValuesAreConvertedAsTheirKindReads) {
    // Switches are on only for an exact "Yes": "yes" turns the recompiler off although its default
    // is on. Numbers follow C prefixes, unlike IniReadInt: "0x5" is 5 and "010" is octal 8. An
    // empty or unreadable number keeps the current value, here 180. Comments and trailing spaces
    // are already gone when the value is converted, while a leading space makes " fade type" a
    // different key.
    struct {
        const char* line;
        std::function<bool(const Settings&)> holds;
    } cases[] = {
        {"use recompiler=yes", [](const Settings& s) { return s.useRecompiler == 0; }},
        {"Audio HLE=Yes  ", [](const Settings& s) { return s.audioHle == 1; }},
        {"Audio HLE=YES", [](const Settings& s) { return s.audioHle == 0; }},
        {"CPU priority=0x5", [](const Settings& s) { return s.cpuPriority == 5; }},
        {"fade type=010", [](const Settings& s) { return s.fadeType == 8; }},
        {"default length=200 // seconds", [](const Settings& s) { return s.defaultLength == 200; }},
        {"default length=junk", [](const Settings& s) { return s.defaultLength == 180; }},
        {"default length=", [](const Settings& s) { return s.defaultLength == 180; }},
        {" fade type=2", [](const Settings& s) { return s.fadeType == 0; }},
        {"default volume=1.5e0", [](const Settings& s) { return s.defaultVolume == 1.5; }},
        {"title format=%title% [%game%]", [](const Settings& s) { return !strcmp(s.titleFormat, "%title% [%game%]"); }},
    };
    for (const auto& c : cases) {
        TempFile file;
        file.Write(FileWith(std::string(c.line) + "\r\n"));
        Settings settings;
        settings.Load(file.path());
        EXPECT_TRUE(c.holds(settings)) << c.line;
    }
}

TEST(Settings, DisplayErrorsLivesInTheModuleWideFlag) {
    TempFile file;
    file.Write(FileWith("display errors=Yes\r\n"));
    // Cleared first, so that the 1 can only come from the file; cleared again at the end for the
    // tests that follow.
    DisplayErrors = 0;
    Settings().Load(file.path());
    EXPECT_EQ(DisplayErrors.load(), 1);
    DisplayErrors = 0;
}

TEST(Settings, FileWithoutVersionIsCompletedBeforeItIsRead) {
    TempFile file;
    file.Write("[Sondrel]\r\nfade type=2\r\n[meta]\r\nHLEversion=1\r\n");
    Settings settings;
    // Differs from the built-in 180, to show that a missing key is filled in from the current
    // object and not from the defaults.
    settings.defaultLength = 42;
    settings.Load(file.path());
    // The object held 0 here, so filling in the missing keys must not overwrite a line the file
    // already has.
    EXPECT_EQ(settings.fadeType, 2);
    EXPECT_EQ(settings.defaultLength, 42);

    char text[256];
    IniReadString("Sondrel", "version", "", text, sizeof text, file.path());
    EXPECT_STREQ(text, kSettingsVersion);
    for (const Change& change : Changes())
        EXPECT_TRUE(IniReadString("Sondrel", change.key, "", text, sizeof text, file.path()) > 0) << change.key;
    EXPECT_EQ(IniReadInt("Sondrel", "fade type", -1, file.path()), 2);
    EXPECT_EQ(IniReadInt("Sondrel", "default length", -1, file.path()), 42);
    // Completing one section has to leave the others alone.
    EXPECT_EQ(IniReadInt("meta", "HLEversion", 0, file.path()), 1);
}

TEST(Settings, MissingFileIsCreatedWithTheCurrentValues) {
    TempFile file;
    Settings settings;
    settings.fadeType = 3;
    settings.Load(file.path());
    EXPECT_EQ(settings.fadeType, 3);
    // The file did not exist, so Load has to create it with the object's own 3 and not the default
    // 0.
    EXPECT_EQ(IniReadInt("Sondrel", "fade type", -1, file.path()), 3);
}

TEST(Settings, FileRoundTripKeepsEveryValue) {
    TempFile file;
    Settings changed;
    // All settings are changed at once, so two keys that share a line or a member would overwrite
    // each other.
    for (const Change& change : Changes()) change.set(changed);
    changed.Save(file.path());
    Settings loaded;
    loaded.Load(file.path());
    for (const Change& change : Changes()) EXPECT_TRUE(change.isSet(loaded)) << change.key;
}

TEST(Settings, ConfigVariablesAreKeyedByTheirGuids) {
    for (const Change& change : Changes()) {
        Settings changed;
        change.set(changed);
        MemoryConfigStore store;
        changed.Save(store);

        Settings plain;
        MemoryConfigStore single;
        // Starts from a full set of default variables, so that the one copied next is the only
        // difference.
        Settings().Save(single);
        // The value is fetched and stored under the GUID of the table. For the fade type, 2
        // replaces 0 in single, and Load has to find it there. Had Save used another GUID, the
        // fallback of -12345 or an empty text would arrive and isSet would fail. The title format
        // is the only text variable; the volume travels as an integer like the rest.
        if (std::string(change.key) == "title format")
            single.SetString(change.guid, store.GetString(change.guid, "").c_str());
        else
            single.SetInt(change.guid, store.GetInt(change.guid, -12345));
        plain.Load(single);
        EXPECT_TRUE(change.isSet(plain)) << change.key;
    }
}

TEST(Settings, EmptyConfigStoreGivesTheCurrentValues) {
    MemoryConfigStore store;
    Settings settings;
    settings.Load(store);
    // Variables missing from the store leave the object's values as they were, here the defaults.
    for (const Change& change : Changes()) EXPECT_FALSE(change.isSet(settings)) << change.key;
}

TEST(Settings, DefaultVolumeIsAFloatInTheIntegerVariable) {
    const char* guid = "{6C51B31A-2D71-4481-B5DD-EDB545C4E5BF}";
    Settings settings;
    settings.defaultVolume = 0.3;
    MemoryConfigStore store;
    settings.Save(store);
    // 0.3 has no exact binary form, and its float and double versions differ, so this value shows
    // the narrowing that 0.75 would hide.
    float narrow = 0.3f;
    int bits;
    // Copying the bytes gives the float's bit pattern; a cast to int would give 0.
    memcpy(&bits, &narrow, sizeof bits);
    EXPECT_EQ(store.GetInt(guid, 0), bits);
    Settings loaded;
    loaded.Load(store);
    // What comes back is the float widened again, about 0.30000001, and not the 0.3 that was set.
    EXPECT_EQ(loaded.defaultVolume, double(0.3f));
}

TEST(Settings, DefaultFileLocationFollowsXdg) {
    // Copied into strings because setenv may invalidate the pointer that getenv returned.
    std::string savedXdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(DefaultSettingsFilePath(), "/cfg/sondrel/sondrel.ini");
    // An empty variable has to count as unset, so the path falls back to .config under HOME.
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(DefaultSettingsFilePath(), "/home/u/.config/sondrel/sondrel.ini");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DefaultSettingsFilePath(), "/home/u/.config/sondrel/sondrel.ini");
    // Unset and empty were both saved as an empty text; either way the variable is removed, which
    // gives the same path as an empty one.
    savedXdg.empty() ? unsetenv("XDG_CONFIG_HOME") : setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
