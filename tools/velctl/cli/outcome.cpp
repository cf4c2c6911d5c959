/*
 * Turns an Outcome into the bytes for standard output and standard error, and its kind into the
 * exit code. JSON goes to output.out as one line whatever the kind; plain text is divided between
 * the two streams. Both forms pass through AddLine and AddText, which supply the final line end
 * and the CR LF.
 */
#include "cli/outcome.h"

#include "text/words.h"

namespace velctl {
namespace {

// An indent of -1 keeps the object on one line; with the replace handler invalid UTF-8 becomes a
// replacement character instead of an exception.
std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

void AddLine(std::string& stream, const std::string& utf8) {
  AddText(stream, !utf8.empty() && utf8.back() == '\n' ? utf8 : utf8 + "\n");
}

void AddNotes(Json& json, const std::vector<std::wstring>& notes) {
  if (notes.empty()) return;
  Json list = Json::array();
  for (const std::wstring& note : notes) list.push_back(note);
  json["notes"] = list;
}

Json Members(const Outcome& outcome) {
  // A missing renderer, or one that gives no object, counts as an empty object, because update in
  // WriteJson needs an object.
  Json members = outcome.json ? outcome.json() : Json();
  return members.is_object() ? members : Json::object();
}

std::wstring Text(const Outcome& outcome) { return outcome.text ? outcome.text() : std::wstring(); }

void WriteJson(const Outcome& outcome, Output& output) {
  Json json = {{"ok", outcome.kind == Outcome::Kind::kSuccess}};
  if (outcome.kind == Outcome::Kind::kMistake) {
    Json error = StatusBits(outcome.code);
    error["message"] = outcome.message;
    error["word"] = TextOrNull(outcome.word);
    error["usage"] = TextOrNull(outcome.usage);
    json["error"] = error;
    AddLine(output.out, Dump(json));
    return;
  }
  // The command's members come right after "ok"; "error" and "notes" are set later, so when
  // present they win over a member of the same name.
  json.update(Members(outcome));
  if (outcome.kind == Outcome::Kind::kFailure) {
    Json error = StatusBits(outcome.code);
    error["message"] = outcome.message;
    json["error"] = error;
  }
  AddNotes(json, outcome.notes);
  AddLine(output.out, Dump(json));
}

void WriteText(const Outcome& outcome, Output& output) {
  switch (outcome.kind) {
    case Outcome::Kind::kSuccess:
      AddLine(output.out, ToUtf8(Text(outcome)));
      break;
    case Outcome::Kind::kFailure: {
      // Rendered once and kept, since it decides which stream the failure goes to.
      const std::wstring text = Text(outcome);
      if (!text.empty()) {
        AddLine(output.out, ToUtf8(text));
      } else {
        AddLine(output.err, "velctl: " + ToUtf8(outcome.message));
      }
      break;
    }
    case Outcome::Kind::kMistake:
      AddLine(output.err,
              "velctl: " + ToUtf8(outcome.message) + (outcome.usage.empty() ? "" : "\nusage: " + ToUtf8(outcome.usage)));
      // Leaves before the notes, as WriteJson does for a mistake.
      return;
  }
  for (const std::wstring& note : outcome.notes) AddLine(output.err, "velctl: note: " + ToUtf8(note));
}

} // namespace

Json StatusBits(std::uint32_t code) { return Json{{"code", code}, {"hex", Hex(code)}}; }

Json TextOrNull(const std::wstring& text) { return text.empty() ? Json() : Json(text); }

int Outcome::ExitCode() const {
  switch (kind) {
    case Kind::kSuccess:
      return success_exit_code;
    case Kind::kFailure:
      return kExitFailure;
    case Kind::kMistake:
      break;
  }
  return kExitUsage;
}

Outcome Failing(Outcome outcome, std::uint32_t code, std::wstring message) {
  outcome.kind = Outcome::Kind::kFailure;
  outcome.code = code;
  outcome.message = std::move(message);
  return outcome;
}

Outcome Failure(std::uint32_t code, std::wstring message, Json fields) {
  Outcome outcome;
  // The lambda keeps its own copy of fields; with null fields json stays unset.
  if (!fields.is_null()) outcome.json = [fields] { return fields; };
  return Failing(std::move(outcome), code, std::move(message));
}

Outcome Mistake(std::wstring message, std::wstring word) {
  Outcome outcome;
  outcome.kind = Outcome::Kind::kMistake;
  outcome.code = kUsageCode;
  outcome.message = std::move(message);
  outcome.word = std::move(word);
  return outcome;
}

void Write(const Outcome& outcome, bool json, Output& output) {
  if (json) {
    WriteJson(outcome, output);
  } else {
    WriteText(outcome, output);
  }
}

void AddText(std::string& stream, const std::string& utf8) {
  // The extra sixteenth is room for the added CRs, a guess that affects only reallocation.
  stream.reserve(stream.size() + utf8.size() + utf8.size() / 16);
  for (size_t i = 0; i < utf8.size(); ++i) {
    // "a\nb\r\n" becomes "a\r\nb\r\n": the first LF gets a CR and the second already has one.
    if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) {
      stream.push_back('\r');
    }
    stream.push_back(utf8[i]);
  }
}

} // namespace velctl
