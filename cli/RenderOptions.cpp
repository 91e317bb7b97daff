/*
 * Turns the words of the render command into RenderOptions and then into one output name for each
 * input file. ParseRenderOptions takes the flags and valued options first, then rejects leftover
 * options, and only then takes the files. PlanRenderOutputs relies on that result and refuses
 * plans that would overwrite a track or write two tracks to one place. Both return false with the
 * reason in error and print nothing themselves.
 */
#include "cli/RenderOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>

const char kRenderUsage[] =
    "FILE... [-o OUT|DIR|-] [--seek MS] [--length MS] [--interpreter|--recompiler] [--hle|--no-hle]\n"
    "                             [--stall-timeout S] [-q]";

namespace {

bool ParseCount(const std::string& text, long min, long max, int& value) {
    // strtol alone would accept leading spaces and a sign, so " 5" and "+5" are turned away here.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    // strtol reports an overflow only through errno, which it does not reset on success.
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    // A stop before the end of the text means trailing characters, as in "12x". On any failure
    // value keeps what it had.
    if (errno != 0 || *end != '\0' || parsed < min || parsed > max) return false;
    value = int(parsed);
    return true;
}

// A number option: absent leaves `value` as it is.
bool TakeCount(Arguments& arguments, const char* name, long min, long max, const char* unit, int& value,
               std::string& error) {
    std::string text;
    switch (arguments.TakeOption(name, text)) {
    case Arguments::Option::Absent: return true;
    case Arguments::Option::MissingValue: error = std::string(name) + " needs a value"; return false;
    case Arguments::Option::Taken: break;
    }
    if (ParseCount(text, min, max, value)) return true;
    error = std::string(name) + " takes " + unit + " (a whole number from " + std::to_string(min) + "), not \"" +
            text + "\"";
    return false;
}

// One of two flags that exclude each other; false when both are given.
template <typename Choice>
bool TakeChoice(Arguments& arguments, const char* first, Choice firstValue, const char* second, Choice secondValue,
                Choice& choice, std::string& error) {
    // Both flags are taken before they are compared, so neither is left behind as a stray option.
    // With neither given, choice stays as it was.
    const bool a = arguments.TakeFlag(first);
    const bool b = arguments.TakeFlag(second);
    if (a && b) {
        error = std::string(first) + " and " + second + " exclude each other";
        return false;
    }
    if (a) choice = firstValue;
    if (b) choice = secondValue;
    return true;
}

}  // namespace

bool ParseRenderOptions(Arguments& arguments, RenderOptions& options, std::string& error) {
    options = RenderOptions();
    // The single | evaluates both sides; with || a given "-q" would leave "--quiet" behind to be
    // reported as unknown.
    options.quiet = arguments.TakeFlag("-q") | arguments.TakeFlag("--quiet");
    if (!TakeChoice(arguments, "--interpreter", RenderCore::Interpreter, "--recompiler", RenderCore::Recompiler,
                    options.core, error) ||
        !TakeChoice(arguments, "--hle", RenderHle::On, "--no-hle", RenderHle::Off, options.hle, error))
        return false;
    for (const char* name : {"-o", "--output"}) {
        std::string value;
        switch (arguments.TakeOption(name, value)) {
        case Arguments::Option::Absent: break;
        case Arguments::Option::MissingValue: error = std::string(name) + " needs a value"; return false;
        case Arguments::Option::Taken:
            // outputGiven may still be set from the pass for "-o", so giving both spellings is an
            // error.
            if (options.outputGiven || value.empty()) {
                error = options.outputGiven ? "give one output" : "the output name is empty";
                return false;
            }
            options.outputGiven = true;
            options.output = value;
        }
    }
    if (!TakeCount(arguments, "--seek", 0, INT_MAX, "milliseconds", options.seekMs, error) ||
        !TakeCount(arguments, "--length", 1, INT_MAX, "milliseconds", options.lengthMs, error) ||
        !TakeCount(arguments, "--stall-timeout", 1, 3600, "seconds", options.stallSeconds, error))
        return false;
    // By now every known option has been removed, so anything that still looks like one is
    // unknown. The check must come before TakeOperands, which does not tell options from files.
    if (std::optional<std::string> stray = arguments.StrayOption()) {
        error = "unknown option " + *stray;
        return false;
    }
    options.files = arguments.TakeOperands();
    if (options.files.empty()) {
        error = "no file to render";
        return false;
    }
    // The length counts from the start of the track, not from the seek point: a seek of 5000 with
    // a length of 5000 is refused, while 4999 passes. A length given on the command line is at
    // least 1, so zero skips the check.
    if (options.lengthMs > 0 && options.seekMs >= options.lengthMs) {
        error = "--seek lies at or after --length: nothing would be written";
        return false;
    }
    return true;
}

namespace {

namespace fs = std::filesystem;

// x.miniusf -> x.wav (a name without an extension gets one).
std::string OutputName(const std::string& input, const char* extension) {
    // Only the last extension is replaced, so "a.b.miniusf" becomes "a.b.wav". Any directory part
    // is dropped, and the caller puts its own in front.
    fs::path name = fs::path(input).filename();
    name.replace_extension(extension);
    return name.string();
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    // The error code form does not throw; a path that cannot be examined counts as no directory.
    return fs::is_directory(path, ec);
}

std::string Normal(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    // Works on the text of the path alone, so "x/../a.wav" and "a.wav" compare equal, but links
    // are not followed. If no absolute path can be made, the path as given is used.
    return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

}  // namespace

bool PlanRenderOutputs(const RenderOptions& options, std::vector<std::string>& outputs, std::string& error) {
    outputs.clear();
    const bool toDirectory = options.outputGiven && options.output != "-" && IsDirectory(options.output);
    if (options.files.size() > 1 && options.outputGiven && !toDirectory) {
        error = options.output == "-" ? "only one file can go to standard output"
                                      : "with several files, -o must name an existing directory";
        return false;
    }
    for (const std::string& input : options.files) {
        if (!options.outputGiven) {
            // Without -o the sound file goes beside its track.
            outputs.push_back((fs::path(input).parent_path() / OutputName(input, ".wav")).string());
        } else if (toDirectory) {
            outputs.push_back((fs::path(options.output) / OutputName(input, ".wav")).string());
        } else {
            // Reached with one file only, since several files without a directory were refused
            // above.
            outputs.push_back(options.output);
        }
    }
    std::set<std::string> seen;
    for (size_t i = 0; i < outputs.size(); i++) {
        // Standard output is not a path, so it can clash with nothing.
        if (outputs[i] == "-") continue;
        const std::string normal = Normal(outputs[i]);
        if (normal == Normal(options.files[i])) {
            error = "the output " + outputs[i] + " would overwrite its own track";
            return false;
        }
        // insert reports false for a name already in the set. With one output directory,
        // a/x.miniusf and b/x.miniusf would both become x.wav there.
        if (!seen.insert(normal).second) {
            error = "two tracks would both be written to " + outputs[i];
            return false;
        }
    }
    return true;
}
