/*
 * Takes a command line apart by removal: each Take call erases the words it recognises from
 * words_, so later calls see only what is left. Options are looked for only before the first "--".
 * An option with a value has to be taken before any operand is, because a value still in place
 * looks like an operand: TakeOperand on "--seek 5 x" would return "5".
 */
#include "cli/Arguments.h"

size_t Arguments::OptionsEnd() const {
    for (size_t i = 0; i < words_.size(); i++) {
        if (words_[i] == "--") {
            return i;
        }
    }
    return words_.size();
}

bool Arguments::TakeFlag(std::string_view flag) {
    bool found = false;
    // OptionsEnd is asked again on each pass because an erase moves the "--" one place down.
    for (size_t i = 0; i < OptionsEnd();) {
        if (words_[i] == flag) {
            words_.erase(words_.begin() + long(i));
            found = true;
        } else {
            i++;
        }
    }
    return found;
}

Arguments::Option Arguments::TakeOption(std::string_view name, std::string& value) {
    Option result = Option::Absent;
    for (size_t i = 0; i < OptionsEnd();) {
        const std::string& word = words_[i];
        if (word == name) {
            // Neither the end of the words nor a "--" can serve as the value; the name then stays
            // in words_.
            if (i + 1 >= OptionsEnd()) {
                return Option::MissingValue;
            }
            value = words_[i + 1];
            words_.erase(words_.begin() + long(i), words_.begin() + long(i) + 2);
            result = Option::Taken;
        } else if (word.size() > name.size() && word.compare(0, name.size(), name) == 0 && word[name.size()] == '=') {
            value = word.substr(name.size() + 1);
            words_.erase(words_.begin() + long(i));
            result = Option::Taken;
        } else {
            i++;
        }
    }
    return result;
}

std::optional<std::string> Arguments::TakeOperand() {
    size_t end = OptionsEnd();
    for (size_t i = 0; i < end; i++) {
        if (!IsOption(words_[i])) {
            std::string word = words_[i];
            words_.erase(words_.begin() + long(i));
            return word;
        }
    }
    // Reached only when no operand stands before the "--", which itself stays so that later calls
    // still see the boundary.
    if (end + 1 < words_.size()) {
        std::string word = words_[end + 1];
        words_.erase(words_.begin() + long(end) + 1);
        return word;
    }
    return std::nullopt;
}

std::optional<std::string> Arguments::StrayOption() const {
    for (size_t i = 0; i < OptionsEnd(); i++) {
        if (IsOption(words_[i])) {
            return words_[i];
        }
    }
    return std::nullopt;
}

std::vector<std::string> Arguments::TakeOperands() {
    std::vector<std::string> operands;
    // Words that look like options are returned here as well, so StrayOption has to be asked
    // first.
    size_t end = OptionsEnd();
    for (size_t i = 0; i < words_.size(); i++) {
        if (i != end) {
            operands.push_back(words_[i]);
        }
    }
    words_.clear();
    return operands;
}
