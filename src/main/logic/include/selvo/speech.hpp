#pragma once
// Rules of the speech commands: what is said and how spd-say is asked.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvo {

inline constexpr const char* kSpeechBackend = "spd-say";
inline constexpr std::size_t kMaxSpokenCharacters = 400;

// The first `max_characters` Unicode scalar values of UTF-8 `text`. A byte
// that is not part of a valid sequence counts as one character and is kept
// as it is, so the cut never splits a valid character.
std::string cut_to_characters(std::string_view text, std::size_t max_characters = kMaxSpokenCharacters);

// Whether nothing but Unicode white space is left to say.
bool is_blank_speech(std::string_view text);

// The spd-say rate (-100..100) for a page rate (default 1.0), in 32-bit float
// arithmetic: clamped to 0.1..2.0, (r - 1) * 100, halves rounded away from
// zero; a rate that is not a number gives 0.
std::int32_t speech_rate(std::optional<float> rate);

// A language tag up to its first '-' or '_' ("fa-IR" -> "fa"); may be empty.
std::string speech_language(std::string_view lang);

// The arguments after the program name: "-r" N ["-l" L] "--" text. The
// end-of-options marker keeps a text beginning with '-' from being an option.
std::vector<std::string> spd_say_arguments(std::string_view text, std::optional<std::string_view> lang,
                                           std::optional<float> rate);

}  // namespace selvo
