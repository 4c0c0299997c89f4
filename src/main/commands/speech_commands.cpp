// Speech through the desktop's speech-dispatcher client. All three run
// inline on the GUI thread.
#include <atomic>
#include <limits>

#include "command_bodies.hpp"
#include "selvo/process.hpp"
#include "selvo/speech.hpp"

namespace selvo {

namespace {

// The first probe's answer, kept for the life of the process. The answer is
// stored before the mark, so whoever sees the mark sees the answer.
std::atomic<bool> speech_probed{false};
std::atomic<bool> speech_present{false};

bool find_speech_backend() { return find_program_with_which(kSpeechBackend); }

// Silences current speech. Waited for, but only so long: a wedged speech
// daemon must not freeze the GUI thread.
void stop_speech() { (void)run_and_wait_bounded({kSpeechBackend, "-C"}, kSpeechStopTimeout); }

// The page's rate as a 32-bit float; values beyond its range become
// infinities (the rate rule then clamps them) instead of undefined casts.
float to_float(double rate) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (rate > kMax) return std::numeric_limits<float>::infinity();
  if (rate < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(rate);
}

}  // namespace

void tts_available_command(const fw::CommandCall& call) {
  if (!speech_probed.load(std::memory_order_acquire)) {
    speech_present.store(find_speech_backend(), std::memory_order_relaxed);
    speech_probed.store(true, std::memory_order_release);
  }
  call.resolve(speech_present.load(std::memory_order_relaxed));
}

void tts_stop_command(const fw::CommandCall& call) {
  if (find_speech_backend()) stop_speech();
  call.resolve(nullptr);
}

void tts_speak_command(const fw::CommandCall& call) {
  const auto text = call.required_string("text");
  if (!text) return call.reject(text.error());
  const auto lang = call.optional_string("lang");
  if (!lang) return call.reject(lang.error());
  const auto rate = call.optional_number("rate");
  if (!rate) return call.reject(rate.error());

  if (!find_speech_backend()) return call.reject("no tts backend");
  const std::string spoken = cut_to_characters(*text);
  if (is_blank_speech(spoken)) return call.resolve(nullptr);
  stop_speech();

  std::optional<float> page_rate;
  if (*rate) page_rate = to_float(**rate);
  std::vector<std::string> argv{kSpeechBackend};
  for (auto& arg : spd_say_arguments(spoken, *lang, page_rate)) argv.push_back(std::move(arg));
  if (auto started = spawn_detached(argv, ChildOutput::Discard); !started) return call.reject(started.error());
  call.resolve(nullptr);
}

}  // namespace selvo
