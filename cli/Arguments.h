#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The words of a command line, taken apart by the host and then by the
// command. Options may stand anywhere before a "--"; every word after it is
// an operand.
class Arguments {
public:
    explicit Arguments(std::vector<std::string> words) : words_(std::move(words)) {}

    // Removes `flag` wherever it stands; true when it was given.
    bool TakeFlag(std::string_view flag);

    enum class Option { Absent, Taken, MissingValue };
    // Removes "--name VALUE" or "--name=VALUE" (the last one given wins).
    Option TakeOption(std::string_view name, std::string& value);

    // Removes and returns the first operand; nullopt when there is none.
    std::optional<std::string> TakeOperand();

    // The first word left that looks like an option.
    std::optional<std::string> StrayOption() const;

    // Removes and returns every operand left ("--" itself dropped).
    std::vector<std::string> TakeOperands();

private:
    // Index of the first "--", or the end.
    size_t OptionsEnd() const;
    static bool IsOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

    std::vector<std::string> words_;
};
