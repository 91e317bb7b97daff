#include "cli/RenderOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>

const char kRenderUsage[] =
    "usage: sondrel render FILE... [-o OUT] [options]\n"
    "Plays each track from its start to its end and writes it as 16-bit PCM:\n"
    "WAV beside the track by default, FLAC when OUT ends in .flac, WAV on\n"
    "standard output with -o -. With several files, OUT must be a directory.\n"
    "  -o, --output OUT     the output file, directory, or - for standard output\n"
    "  --seek MS            start the output at MS milliseconds of the track\n"
    "  --length MS          end the track at MS milliseconds (its fade ends there)\n"
    "  --interpreter        run the CPU on the interpreter\n"
    "  --recompiler         ask for the recompiler (not built yet: plays on the interpreter)\n"
    "  --hle, --no-hle      audio microcode at a high level, or not\n"
    "  --settings FILE      the settings file (default: the user's sondrel.ini)\n"
    "  --stall-timeout S    give up on a track that makes no sound for S seconds (default 10)\n"
    "  -q, --quiet          no progress line\n";

namespace {

bool ParseCount(const std::string& text, long min, long max, int& value) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < min || parsed > max) return false;
    value = int(parsed);
    return true;
}

// Splits "--name=value" and takes the value from the next word otherwise.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value,
               std::string& error) {
    const std::string& word = args[i];
    if (word.size() > name.size() && word[name.size()] == '=') {
        value = word.substr(name.size() + 1);
        return true;
    }
    if (i + 1 >= args.size()) {
        error = "option " + name + " needs a value";
        return false;
    }
    value = args[++i];
    return true;
}

bool Names(const std::string& word, const char* name) {
    const size_t n = std::char_traits<char>::length(name);
    return word.compare(0, n, name) == 0 && (word.size() == n || (word[n] == '=' && name[1] == '-'));
}

}  // namespace

bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions& options, std::string& error) {
    options = RenderOptions();
    bool onlyFiles = false;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& word = args[i];
        std::string value;
        if (onlyFiles || word.empty() || word[0] != '-' || word == "-") {
            options.files.push_back(word);
        } else if (word == "--") {
            onlyFiles = true;
        } else if (word == "-h" || word == "--help") {
            options.help = true;
        } else if (word == "-q" || word == "--quiet") {
            options.quiet = true;
        } else if (word == "--interpreter" || word == "--recompiler") {
            options.core = word == "--interpreter" ? RenderCore::Interpreter : RenderCore::Recompiler;
        } else if (word == "--hle" || word == "--no-hle") {
            options.hle = word == "--hle" ? RenderHle::On : RenderHle::Off;
        } else if (Names(word, "-o") || Names(word, "--output")) {
            if (!TakeValue(args, i, word[1] == '-' ? "--output" : "-o", value, error)) return false;
            if (value.empty()) {
                error = "the output name is empty";
                return false;
            }
            options.outputGiven = true;
            options.output = value;
        } else if (Names(word, "--settings")) {
            if (!TakeValue(args, i, "--settings", value, error)) return false;
            options.settingsGiven = true;
            options.settingsFile = value;
        } else if (Names(word, "--seek")) {
            if (!TakeValue(args, i, "--seek", value, error)) return false;
            if (!ParseCount(value, 0, INT_MAX, options.seekMs)) {
                error = "--seek takes milliseconds (a whole number from 0), not \"" + value + "\"";
                return false;
            }
        } else if (Names(word, "--length")) {
            if (!TakeValue(args, i, "--length", value, error)) return false;
            if (!ParseCount(value, 1, INT_MAX, options.lengthMs)) {
                error = "--length takes milliseconds (a whole number from 1), not \"" + value + "\"";
                return false;
            }
        } else if (Names(word, "--stall-timeout")) {
            if (!TakeValue(args, i, "--stall-timeout", value, error)) return false;
            if (!ParseCount(value, 1, 3600, options.stallSeconds)) {
                error = "--stall-timeout takes seconds (1 to 3600), not \"" + value + "\"";
                return false;
            }
        } else {
            error = "unknown option " + word;
            return false;
        }
    }
    if (options.help) return true;
    if (options.files.empty()) {
        error = "no file to render";
        return false;
    }
    if (options.seekMs > 0 && options.lengthMs > 0 && options.seekMs >= options.lengthMs) {
        error = "--seek lies at or after --length: nothing would be written";
        return false;
    }
    return true;
}

namespace {

namespace fs = std::filesystem;

// x.miniusf -> x.wav (a name without an extension gets one).
std::string OutputName(const std::string& input, const char* extension) {
    fs::path name = fs::path(input).filename();
    name.replace_extension(extension);
    return name.string();
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::string Normal(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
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
            outputs.push_back((fs::path(input).parent_path() / OutputName(input, ".wav")).string());
        } else if (toDirectory) {
            outputs.push_back((fs::path(options.output) / OutputName(input, ".wav")).string());
        } else {
            outputs.push_back(options.output);
        }
    }
    std::set<std::string> seen;
    for (size_t i = 0; i < outputs.size(); i++) {
        if (outputs[i] == "-") continue;
        const std::string normal = Normal(outputs[i]);
        if (normal == Normal(options.files[i])) {
            error = "the output " + outputs[i] + " would overwrite its own track";
            return false;
        }
        if (!seen.insert(normal).second) {
            error = "two tracks would both be written to " + outputs[i];
            return false;
        }
    }
    return true;
}
