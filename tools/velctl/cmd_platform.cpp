// velctl hotkeys, bezel, wireless, wwan, lang, ati: what the firmware and the
// machine's settings say, through the library's exports.
#include <cstdio>

#include "platform/key_table.h"
#include "platform/platform_rules.h"
#include "velctl.h"
#include "velservice.h"

namespace {

using namespace velctl;

// Returns what Fail returns, so a caller can end with it directly. The HRESULT is cast to unsigned
// so that a failure, which is negative as a LONG, goes to Hex as its plain 32-bit pattern.
int FirmwareFailure(Context& ctx, const wchar_t* what, HRESULT hr) {
  return ctx.Fail(std::wstring(what) + L" answered " + Hex(static_cast<std::uint32_t>(hr)) + L": " +
                  ExplainFirmwareFailure(hr));
}

// Shared by HotKeys and Bezel. The function type is taken from crvGetHotKeys for both, so an
// export passed in by name must have that same signature; the name also serves as the label in the
// failure message.
int KeyList(Context& ctx, const Args& args, const char* name, const wchar_t* usage, const wchar_t* what) {
  if (!args.empty()) return ctx.Fail(std::wstring(L"usage: velctl ") + usage, kExitUsage);
  auto get = ctx.Need<decltype(&crvGetHotKeys)>(name);
  if (get == nullptr) return kExitFailure;
  // This object matters only through its lifetime: it is declared before the call so that it is
  // still there while the export runs, and it goes on every return path.
  ComApartment com;
  wchar_t list[VEL_KEY_LIST_CHARS] = L"";
  const HRESULT hr = get(list);
  if (FAILED(hr)) return FirmwareFailure(ctx, FromUtf8(name).c_str(), hr);

  Json codes = Json::Array();
  std::wstring text;
  // The list arrives as one text of numbers. Each becomes a JSON number and a piece of the
  // readable line: 226 and then 97 give "226 (0x00E2), 97 (0x0061)".
  vel::keys::ForEachNumber(list, [&](std::uint32_t code) {
    codes.Push(Json(static_cast<std::int64_t>(code)));
    wchar_t hex[16];
    // The width of 4 is a minimum. A 32-bit code needs at most 8 digits, so with "0x" and the
    // terminator it takes 11 of the 16 characters.
    std::swprintf(hex, 16, L"0x%04lX", static_cast<unsigned long>(code));
    text += (text.empty() ? L"" : L", ") + std::to_wstring(code) + L" (" + hex + L")";
  });
  // An empty list is still a success: the codes array is empty and the text says that none are
  // reported.
  ctx.Emit(Json::Object().Set("result", Hex(static_cast<std::uint32_t>(hr))).Set("list", list).Set("codes", codes),
           text.empty() ? std::wstring(L"The firmware reports no ") + what + L"."
                        : std::wstring(L"The firmware's ") + what + L": " + text);
  return kExitOk;
}

int HotKeys(Context& ctx, const Args& args) {
  return KeyList(ctx, args, "crvGetHotKeys", L"hotkeys", L"hot-key codes");
}

int Bezel(Context& ctx, const Args& args) {
  return KeyList(ctx, args, "crvGetBezlButtons", L"bezel", L"bezel-button codes");
}

// Both radios come from one call, so a failure leaves neither state to report and the command ends
// there.
int Wireless(Context& ctx, const Args& args) {
  if (!args.empty()) return ctx.Fail(L"usage: velctl wireless", kExitUsage);
  auto get = ctx.Need<decltype(&crvGetWirelessStatus)>("crvGetWirelessStatus");
  if (get == nullptr) return kExitFailure;
  ComApartment com;
  DWORD lan = 0;
  DWORD wan = 0;
  const HRESULT hr = get(&lan, &wan);
  if (FAILED(hr)) return FirmwareFailure(ctx, L"crvGetWirelessStatus", hr);
  // A 0 does not tell a radio that is switched off from one that is not fitted, and the wording
  // says so. The JSON carries the two numbers as they came.
  auto state = [](DWORD on) { return on ? L"transmitting" : L"not transmitting (or absent)"; };
  ctx.Emit(Json::Object()
               .Set("result", Hex(static_cast<std::uint32_t>(hr)))
               .Set("wlan", static_cast<unsigned long>(lan))
               .Set("wwan", static_cast<unsigned long>(wan)),
           std::wstring(L"Wireless LAN: ") + state(lan) + L"\nWireless WAN: " + state(wan));
  return kExitOk;
}

int Wwan(Context& ctx, const Args& args) {
  if (!args.empty()) return ctx.Fail(L"usage: velctl wwan", kExitUsage);
  auto detect = ctx.Need<decltype(&velDetectWlanWwan)>("velDetectWlanWwan");
  if (detect == nullptr) return kExitFailure;
  // The sense is inverted: 0 means that the radio is fitted, and any other answer means that it is
  // not. The answer is a plain DWORD with no failure code of its own, so there is no FAILED check
  // here.
  const DWORD answer = detect();
  ctx.Emit(Json::Object().Set("answer", static_cast<unsigned long>(answer)).Set("wwanFitted", answer == 0),
           answer == 0 ? L"The machine has a wireless WAN radio: its setting \"Wwan\" is \"Yes\"."
                       : L"No wireless WAN radio: HKLM\\Software\\Corvane\\Corvane Vel \"Wwan\" is not \"Yes\".");
  return kExitOk;
}

// The direction reported is the library's answer. The language is looked up separately, to name it
// in the output and to check the answer against the rule in vel::platform.
int Lang(Context& ctx, const Args& args) {
  if (!args.empty()) return ctx.Fail(L"usage: velctl lang", kExitUsage);
  auto get = ctx.Need<decltype(&crvIsReveseLang)>("crvIsReveseLang");
  if (get == nullptr) return kExitFailure;
  DWORD reverse = 0;
  const HRESULT hr = get(&reverse);
  if (FAILED(hr)) return ctx.Fail(L"crvIsReveseLang answered " + Hex(static_cast<std::uint32_t>(hr)));
  // The library's own rule, to say which language it looked at.
  const LANGID language = ::GetSystemDefaultUILanguage();
  wchar_t id[8];
  wchar_t primary[8];
  // A LANGID has 16 bits, so the text is at most "0x" and four digits, which with the terminator
  // takes 7 of the 8 characters.
  std::swprintf(id, 8, L"0x%04X", static_cast<unsigned>(language));
  std::swprintf(primary, 8, L"0x%02X", static_cast<unsigned>(vel::platform::PrimaryLanguage(language)));
  // The answer is compared as reverse != 0, so any nonzero DWORD means right to left. A mismatch
  // with the rule only adds a note to the text; the command still succeeds.
  ctx.Emit(Json::Object()
               .Set("rightToLeft", reverse != 0)
               .Set("language", std::wstring(id))
               .Set("primaryLanguage", std::wstring(primary)),
           std::wstring(L"The system's interface language ") + id + L" (primary language " + primary + L") is " +
               (reverse ? L"written right to left." : L"written left to right.") +
               (vel::platform::IsRightToLeft(language) == (reverse != 0)
                    ? L""
                    : L"\n(The library's answer differs from its rule for this language.)"));
  return kExitOk;
}

// The answer reflects a setting of the current user, not a probe of the hardware, so another user
// on the same machine may get a different one. A failure goes through plain Fail, without the
// firmware explanation used above.
int Ati(Context& ctx, const Args& args) {
  if (!args.empty()) return ctx.Fail(L"usage: velctl ati", kExitUsage);
  auto get = ctx.Need<decltype(&crvIsATIUnit)>("crvIsATIUnit");
  if (get == nullptr) return kExitFailure;
  DWORD ati = 0;
  const HRESULT hr = get(&ati);
  if (FAILED(hr)) return ctx.Fail(L"crvIsATIUnit answered " + Hex(static_cast<std::uint32_t>(hr)));
  ctx.Emit(Json::Object().Set("atiUnit", ati != 0),
           ati ? L"The machine is marked as having an ATI graphics unit (HKCU \"ATIUnit\" is \"Yes\")."
               : L"The machine is not marked as having an ATI graphics unit (HKCU \"ATIUnit\" is not \"Yes\").");
  return kExitOk;
}

} // namespace

VELCTL_COMMAND(L"hotkeys", L"hotkeys", L"the hot-key codes the firmware reports (crvGetHotKeys)", HotKeys);
VELCTL_COMMAND(L"bezel", L"bezel", L"the bezel-button codes the firmware reports (crvGetBezlButtons)", Bezel);
VELCTL_COMMAND(L"wireless", L"wireless", L"whether the wireless LAN and WAN radios transmit (crvGetWirelessStatus)",
               Wireless);
VELCTL_COMMAND(L"wwan", L"wwan", L"whether the machine is marked as having a wireless WAN radio (velDetectWlanWwan)",
               Wwan);
VELCTL_COMMAND(L"lang", L"lang", L"whether the system's interface language is right to left (crvIsReveseLang)",
               Lang);
VELCTL_COMMAND(L"ati", L"ati", L"whether the machine is marked as having an ATI graphics unit (crvIsATIUnit)", Ati);
