// velctl's --json output, parsed: every outcome is exactly one JSON object
// on standard output, ended by one line end (CR LF on Windows).
#pragma once
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "vel_test.h"

namespace vel::test {

struct JsonResult {
  DWORD exit_code = 0;
  nlohmann::json json;  // null when standard output held no single object
  std::string out;
  std::string err;
};

// The object of a run's standard output; a case that gets anything else
// (nothing, two objects, text around it) fails.
inline JsonResult ParseJsonOutput(const ChildResult& run) {
  JsonResult result{run.exit_code, nullptr, run.out, run.err};
  const bool one_line = run.out.size() >= 2 && run.out.compare(run.out.size() - 2, 2, "\r\n") == 0 &&
                        run.out.find('\n') == run.out.size() - 1;
  EXPECT_TRUE(one_line) << "not one line ended by CR LF: " << run.out;
  try {
    result.json = nlohmann::json::parse(run.out);
  } catch (const nlohmann::json::exception& error) {
    ADD_FAILURE() << "not JSON (" << error.what() << "): " << run.out;
    result.json = nullptr;
  }
  EXPECT_TRUE(result.json.is_object()) << run.out;
  if (result.json.is_object()) {
    // Exit code 3 is the doctor's success with a part of another package missing.
    const bool success = run.exit_code == 0 || run.exit_code == 3;
    EXPECT_EQ(result.json.value("ok", false), success) << "\"ok\" and the exit code disagree: " << run.out;
    if (!success) {
      EXPECT_TRUE(result.json.contains("error") && result.json["error"].contains("code") &&
                  result.json["error"].contains("hex") && result.json["error"].contains("message"))
          << "a failure without its error: " << run.out;
    }
  }
  return result;
}

// velctl of the test program's folder with "--json" before the arguments.
inline JsonResult VelctlJson(const std::wstring& arguments) { return ParseJsonOutput(Velctl(L"--json " + arguments)); }

// A status as velctl gives it: {"code": number, "hex": "0x%08X"}.
inline nlohmann::json Status(std::uint32_t code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
  return {{"code", code}, {"hex", hex}};
}

// The object without its "ok" (and "notes"), for comparing the rest whole.
inline nlohmann::json Body(nlohmann::json json) {
  if (json.is_object()) {
    json.erase("ok");
    json.erase("notes");
  }
  return json;
}

} // namespace vel::test
