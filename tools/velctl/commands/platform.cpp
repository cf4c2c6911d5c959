// velctl hotkeys, bezel, wireless, wwan, lang, ati: what the firmware and the
// machine's settings say, through the library's exports.
#include <cstdio>

#include "cli/command.h"
#include "commands/commands.h"
#include "doctor/bridge.h"
#include "platform/key_table.h"
#include "platform/platform_rules.h"
#include "store/action_keys.h"
#include "system/com.h"
#include "text/words.h"

namespace velctl::commands {
namespace {

// Puts the call's name, its status in hex and the explanation of that status into one message. The
// JSON carries the status under "result" too, the key the successful hotkeys, bezel and wireless
// reports use.
Outcome FirmwareFailure(const wchar_t* what, HRESULT hr) {
  return Failure(hr,
                 std::wstring(what) + L" answered " + Hex(static_cast<std::uint32_t>(hr)) + L": " +
                     doctor::ExplainFirmwareFailure(static_cast<std::uint32_t>(hr)),
                 Json{{"result", StatusJson(hr)}});
}

struct KeyListFacts {
  HRESULT result = E_FAIL;
  std::wstring list;
  std::vector<std::uint32_t> codes;
  // Not owned. Both callers pass string literals, so the pointer holds whenever the text is made.
  const wchar_t* what;
};

// The body HotKeys and Bezel share. The parameter's type is taken from crvGetHotKeys, so an export
// passed here must have that same signature.
Outcome KeyList(decltype(&crvGetHotKeys) get, const wchar_t* name, const wchar_t* what) {
  KeyListFacts facts;
  facts.what = what;
  wchar_t list[VEL_KEY_LIST_CHARS] = L"";
  {
    // The apartment lasts for this block only: COM is up during the firmware call and released
    // before any report is built.
    const ComApartment com;
    facts.result = get(list);
  }
  if (FAILED(facts.result)) return FirmwareFailure(name, facts.result);
  // Ends the text even if the call filled the whole buffer; the string copy and the number scan
  // below both run to a terminator.
  list[VEL_KEY_LIST_CHARS - 1] = L'\0';
  facts.list = list;
  vel::keys::ForEachNumber(list, [&](std::uint32_t code) { facts.codes.push_back(code); });
  return Report(
      facts,
      [](const KeyListFacts& f) { return Json{{"result", StatusJson(f.result)}, {"list", f.list}, {"codes", f.codes}}; },
      [](const KeyListFacts& f) {
        std::wstring text;
        for (std::uint32_t code : f.codes) {
          // Room for "0x", the eight digits a 32-bit code can need, and the terminator. Code 33 is
          // listed as "33 (0x0021)".
          wchar_t hex[16];
          std::swprintf(hex, 16, L"0x%04lX", static_cast<unsigned long>(code));
          text += (text.empty() ? L"" : L", ") + std::to_wstring(code) + L" (" + hex + L")";
        }
        // Decided by the parsed codes, not by the raw list, so a list that holds no number also
        // reads as none reported.
        return text.empty() ? std::wstring(L"The firmware reports no ") + f.what + L"."
                            : std::wstring(L"The firmware's ") + f.what + L": " + text;
      });
}

struct WirelessFacts {
  HRESULT result = E_FAIL;
  DWORD lan = 0;
  DWORD wan = 0;
};

// The direction is the library's answer, while the language is asked of Windows separately, so
// that the text can compare the two.
struct LangFacts {
  bool right_to_left = false;
  LANGID language = 0;
};

// The format must take one unsigned value and give at most seven characters: 0x0409 through
// "0x%04X" gives "0x0409", which is six and the terminator.
std::wstring Hex4(unsigned value, const wchar_t* format) {
  wchar_t text[8];
  std::swprintf(text, 8, format, value);
  return text;
}

} // namespace

Outcome HotKeys(const Invocation& invocation) {
  return KeyList(invocation.exports().crvGetHotKeys, L"crvGetHotKeys", L"hot-key codes");
}

Outcome Bezel(const Invocation& invocation) {
  return KeyList(invocation.exports().crvGetBezlButtons, L"crvGetBezlButtons", L"bezel-button codes");
}

Outcome Wireless(const Invocation& invocation) {
  WirelessFacts facts;
  {
    const ComApartment com;
    facts.result = invocation.exports().crvGetWirelessStatus(&facts.lan, &facts.wan);
  }
  if (FAILED(facts.result)) return FirmwareFailure(L"crvGetWirelessStatus", facts.result);
  return Report(
      facts,
      [](const WirelessFacts& f) { return Json{{"result", StatusJson(f.result)}, {"wlan", f.lan}, {"wwan", f.wan}}; },
      [](const WirelessFacts& f) {
        // Zero cannot tell a radio that is switched off from one that is not fitted, so the
        // wording leaves both open. JSON gives the raw numbers.
        auto state = [](DWORD on) { return on ? L"transmitting" : L"not transmitting (or absent)"; };
        return std::wstring(L"Wireless LAN: ") + state(f.lan) + L"\nWireless WAN: " + state(f.wan);
      });
}

// Zero is the answer for a fitted radio here, the reverse of the flags in Ati and Lang. There is
// no failure branch: every other number reads as no radio, and JSON keeps the number itself.
Outcome Wwan(const Invocation& invocation) {
  const DWORD answer = invocation.exports().velDetectWlanWwan();
  return Report(
      answer, [](DWORD a) { return Json{{"answer", a}, {"wwanFitted", a == 0}}; },
      [](DWORD a) {
        const std::wstring value = vel::platform::kWwanValue;
        return a == 0 ? L"The machine has a wireless WAN radio: its setting \"" + value + L"\" is \"Yes\"."
                      : std::wstring(L"No wireless WAN radio: HKLM\\") + vel::store::kProductKeyW + L" \"" + value +
                            L"\" is not \"Yes\".";
      });
}

Outcome Lang(const Invocation& invocation) {
  DWORD reverse = 0;
  const HRESULT hr = invocation.exports().crvIsReveseLang(&reverse);
  if (FAILED(hr)) return Failure(hr, L"crvIsReveseLang answered " + Hex(static_cast<std::uint32_t>(hr)));
  // The library's own rule, to say which language it looked at.
  const LangFacts facts{reverse != 0, ::GetSystemDefaultUILanguage()};
  return Report(
      facts,
      [](const LangFacts& f) {
        return Json{{"rightToLeft", f.right_to_left},
                    {"language", Hex4(f.language, L"0x%04X")},
                    {"primaryLanguage", Hex4(vel::platform::PrimaryLanguage(f.language), L"0x%02X")}};
      },
      [](const LangFacts& f) {
        // Applies the library's rule again to the language Windows gave, and adds a line when that
        // result and the export's answer disagree.
        return std::wstring(L"The system's interface language ") + Hex4(f.language, L"0x%04X") +
               L" (primary language " + Hex4(vel::platform::PrimaryLanguage(f.language), L"0x%02X") + L") is " +
               (f.right_to_left ? L"written right to left." : L"written left to right.") +
               (vel::platform::IsRightToLeft(f.language) == f.right_to_left
                    ? L""
                    : L"\n(The library's answer differs from its rule for this language.)");
      });
}

// The answer is reduced to zero or not zero before it is reported, so JSON shows a boolean and not
// the number the export gave.
Outcome Ati(const Invocation& invocation) {
  DWORD ati = 0;
  const HRESULT hr = invocation.exports().crvIsATIUnit(&ati);
  if (FAILED(hr)) return Failure(hr, L"crvIsATIUnit answered " + Hex(static_cast<std::uint32_t>(hr)));
  return Report(
      ati != 0, [](bool a) { return Json{{"atiUnit", a}}; },
      [](bool a) {
        const std::wstring value = vel::platform::kAtiUnitValue;
        return a ? L"The machine is marked as having an ATI graphics unit (HKCU \"" + value + L"\" is \"Yes\")."
                 : L"The machine is not marked as having an ATI graphics unit (HKCU \"" + value +
                       L"\" is not \"Yes\").";
      });
}

} // namespace velctl::commands
