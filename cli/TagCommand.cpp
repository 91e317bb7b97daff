#include <cstdint>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "usf/TagBlock.h"
#include "usf/TagText.h"

namespace {

struct Assignment {
    std::string name;
    std::string value;
};

// "\n" in a value starts a new line and "\\" stands for one backslash; any
// other backslash is kept as it is.
std::string Unescape(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); i++) {
        if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == 'n' || value[i + 1] == '\\')) {
            out += value[i + 1] == 'n' ? '\n' : '\\';
            i++;
        } else {
            out += value[i];
        }
    }
    return out;
}

}  // namespace

int RunTag(Arguments& arguments, const CommandContext&) {
    if (std::optional<std::string> stray = arguments.StrayOption()) {
        return UsageError("tag: unknown option %s", stray->c_str());
    }
    std::vector<std::string> operands = arguments.TakeOperands();
    if (operands.size() < 2) {
        return UsageError("tag: give a FILE and at least one NAME=VALUE");
    }
    const std::string& path = operands[0];
    std::vector<Assignment> assignments;
    for (size_t i = 1; i < operands.size(); i++) {
        size_t equals = operands[i].find('=');
        std::string name = operands[i].substr(0, equals);
        if (equals == std::string::npos || !IsWritableTagName(name)) {
            return UsageError("tag: %s is not NAME=VALUE with a NAME of one word", operands[i].c_str());
        }
        assignments.push_back({name, Unescape(operands[i].substr(equals + 1))});
    }

    // The whole text, however long, so that nothing of it is lost on the way
    // back; only a USF is taken.
    std::string text;
    TagBlockInfo block;
    TagStatus status = ReadTagBlock(path.c_str(), TagHost::Foobar2000, text, SIZE_MAX, &block);
    if (status == TagStatus::Ok) {
        std::string edited = text;
        for (const Assignment& assignment : assignments) {
            SetTag(edited, assignment.name, assignment.value);
        }
        if (block.present && edited == text) {
            return ExitOk;
        }
        // The Winamp writer, because it gives a file without a tag block one.
        status = WriteTagBlock(path.c_str(), TagHost::Winamp, edited);
    }
    if (status == TagStatus::Ok) {
        return ExitOk;
    }
    ReportTagFailure(path, status);
    return ExitFileFailed;
}
