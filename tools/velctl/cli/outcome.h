// What a run of velctl comes to, and how it is written.
//
// A command gathers its facts first and answers with an Outcome that renders
// them on request, as plain text or as JSON, so that only the form asked for
// is made. Output is plain language by default and exactly one JSON object
// with --json, for every outcome: {"ok": true, ...} on success, {"ok":
// false, ..., "error": {"code", "hex", "message"}} on failure, and for a
// mistake on the command line {"ok": false, "error": {"code": 160, "hex",
// "message", "word", "usage"}}.
// Exit codes: 0 success, 1 the library or the machine reported a failure,
// 2 the command line was wrong, 3 (velctl doctor) nothing of the product is
// wrong, but a part that another package of the machine provides is
// missing or does not work.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "system/text.h"

namespace velctl {

// JSON with its members in the order they were set.
using Json = nlohmann::ordered_json;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitOtherPackage = 3;

// The code of a command-line mistake: ERROR_BAD_ARGUMENTS.
constexpr std::uint32_t kUsageCode = 160;

// A status (an HRESULT, a registry status, a Win32 error) as JSON:
// {"code": its unsigned 32-bit number, "hex": "0x%08X"}; any integer type,
// its bits as they are.
Json StatusBits(std::uint32_t code);
template <typename T>
Json StatusJson(T code) {
  return StatusBits(static_cast<std::uint32_t>(code));
}

// A text, or null when it is empty.
Json TextOrNull(const std::wstring& text);

struct Outcome {
  enum class Kind { kSuccess, kFailure, kMistake };
  Kind kind = Kind::kSuccess;
  // The command's members besides "ok" (and "error", "notes"), and its plain
  // words for standard output; each made only when asked for, and either
  // may be missing.
  std::function<Json()> json;
  std::function<std::wstring()> text;
  // A failure: the status that says what failed; a mistake: kUsageCode.
  std::uint32_t code = 0;
  // A failure or a mistake in plain words. In plain text a failure writes
  // its text on standard output when it has one (which then says what
  // failed), otherwise "velctl: message" on standard error.
  std::wstring message;
  // A mistake: the wrong word, when there is one; the usage line of the
  // command, when one was recognised.
  std::wstring word;
  std::wstring usage;
  // Worth knowing: "notes" in JSON, lines on standard error in plain text.
  std::vector<std::wstring> notes;
  // A success's exit code: kExitOk, or kExitOtherPackage.
  int success_exit_code = kExitOk;

  int ExitCode() const;
};

// A success from the facts, rendered by to_json and to_text when asked.
template <typename Facts, typename ToJson, typename ToText>
Outcome Report(Facts facts, ToJson to_json, ToText to_text) {
  auto shared = std::make_shared<const Facts>(std::move(facts));
  Outcome outcome;
  outcome.json = [shared, to_json] { return Json(to_json(*shared)); };
  outcome.text = [shared, to_text] { return std::wstring(to_text(*shared)); };
  return outcome;
}

// The same outcome as a failure with the status and the message.
Outcome Failing(Outcome outcome, std::uint32_t code, std::wstring message);
template <typename T>
Outcome Failing(Outcome outcome, T code, std::wstring message) {
  return Failing(std::move(outcome), static_cast<std::uint32_t>(code), std::move(message));
}

// A failure that has nothing to tell but its status and message (and, when
// given, the members it could still give).
Outcome Failure(std::uint32_t code, std::wstring message, Json fields = Json());
template <typename T>
Outcome Failure(T code, std::wstring message, Json fields = Json()) {
  return Failure(static_cast<std::uint32_t>(code), std::move(message), std::move(fields));
}

// A mistake on the command line, naming the wrong word when there is one.
Outcome Mistake(std::wstring message, std::wstring word = std::wstring());

// What a run writes: standard output and standard error, UTF-8, each line
// ended by CR LF.
struct Output {
  std::string out;
  std::string err;
};

// Writes the outcome in the form asked for.
void Write(const Outcome& outcome, bool json, Output& output);

// Adds text to a stream of the output, every LF that has no CR before it
// given one (a text that has its CR LF already, as a log file's, keeps it).
void AddText(std::string& stream, const std::string& utf8);

} // namespace velctl

// Texts of the system (UTF-16) go into JSON as UTF-8.
namespace nlohmann {
template <>
struct adl_serializer<std::wstring> {
  template <typename BasicJson>
  static void to_json(BasicJson& json, const std::wstring& text) {
    json = velctl::ToUtf8(text);
  }
};
} // namespace nlohmann
