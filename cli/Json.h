#pragma once

#include <string>
#include <string_view>

// `text` as a JSON string literal, quotes included. Tag bytes carry no
// declared character set: valid UTF-8 passes through, and every byte that is
// not part of a valid UTF-8 sequence is taken as Latin-1, so the output is
// always valid JSON in UTF-8.
std::string JsonString(std::string_view text);
