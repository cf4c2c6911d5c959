// velctl hotkeys, bezel, wireless, wwan, lang, ati: what the firmware and the
// machine's settings say, through the library's exports.
#include <cstdio>

#include "platform/key_table.h"
#include "platform/platform_rules.h"
#include "cli/velctl.h"
#include "velservice.h"

namespace {

using namespace velctl;

int FirmwareFailure(Context& ctx, const wchar_t* what, HRESULT hr) {
  return ctx.Fail(hr, std::wstring(what) + L" answered " + Hex(static_cast<std::uint32_t>(hr)) + L": " +
                          ExplainFirmwareFailure(hr),
                  Json::Object().Set("result", StatusJson(hr)));
}

int KeyList(Context& ctx, const char* name, const wchar_t* what) {
  auto get = ctx.Need<decltype(&crvGetHotKeys)>(name);
  if (get == nullptr) return kExitFailure;
  ComApartment com;
  wchar_t list[VEL_KEY_LIST_CHARS] = L"";
  const HRESULT hr = get(list);
  if (FAILED(hr)) return FirmwareFailure(ctx, FromUtf8(name).c_str(), hr);

  Json codes = Json::Array();
  std::wstring text;
  vel::keys::ForEachNumber(list, [&](std::uint32_t code) {
    codes.Push(Json(static_cast<std::int64_t>(code)));
    wchar_t hex[16];
    std::swprintf(hex, 16, L"0x%04lX", static_cast<unsigned long>(code));
    text += (text.empty() ? L"" : L", ") + std::to_wstring(code) + L" (" + hex + L")";
  });
  ctx.Emit(Json::Object().Set("result", StatusJson(hr)).Set("list", list).Set("codes", codes),
           text.empty() ? std::wstring(L"The firmware reports no ") + what + L"."
                        : std::wstring(L"The firmware's ") + what + L": " + text);
  return kExitOk;
}

int HotKeys(Context& ctx) { return KeyList(ctx, "crvGetHotKeys", L"hot-key codes"); }

int Bezel(Context& ctx) { return KeyList(ctx, "crvGetBezlButtons", L"bezel-button codes"); }

int Wireless(Context& ctx) {
  auto get = ctx.Need<decltype(&crvGetWirelessStatus)>("crvGetWirelessStatus");
  if (get == nullptr) return kExitFailure;
  ComApartment com;
  DWORD lan = 0;
  DWORD wan = 0;
  const HRESULT hr = get(&lan, &wan);
  if (FAILED(hr)) return FirmwareFailure(ctx, L"crvGetWirelessStatus", hr);
  auto state = [](DWORD on) { return on ? L"transmitting" : L"not transmitting (or absent)"; };
  ctx.Emit(Json::Object()
               .Set("result", StatusJson(hr))
               .Set("wlan", static_cast<unsigned long>(lan))
               .Set("wwan", static_cast<unsigned long>(wan)),
           std::wstring(L"Wireless LAN: ") + state(lan) + L"\nWireless WAN: " + state(wan));
  return kExitOk;
}

int Wwan(Context& ctx) {
  auto detect = ctx.Need<decltype(&velDetectWlanWwan)>("velDetectWlanWwan");
  if (detect == nullptr) return kExitFailure;
  const DWORD answer = detect();
  ctx.Emit(Json::Object().Set("answer", static_cast<unsigned long>(answer)).Set("wwanFitted", answer == 0),
           answer == 0 ? L"The machine has a wireless WAN radio: its setting \"Wwan\" is \"Yes\"."
                       : L"No wireless WAN radio: HKLM\\Software\\Corvane\\Corvane Vel \"Wwan\" is not \"Yes\".");
  return kExitOk;
}

int Lang(Context& ctx) {
  auto get = ctx.Need<decltype(&crvIsReveseLang)>("crvIsReveseLang");
  if (get == nullptr) return kExitFailure;
  DWORD reverse = 0;
  const HRESULT hr = get(&reverse);
  if (FAILED(hr)) return ctx.Fail(hr, L"crvIsReveseLang answered " + Hex(static_cast<std::uint32_t>(hr)));
  // The library's own rule, to say which language it looked at.
  const LANGID language = ::GetSystemDefaultUILanguage();
  wchar_t id[8];
  wchar_t primary[8];
  std::swprintf(id, 8, L"0x%04X", static_cast<unsigned>(language));
  std::swprintf(primary, 8, L"0x%02X", static_cast<unsigned>(vel::platform::PrimaryLanguage(language)));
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

int Ati(Context& ctx) {
  auto get = ctx.Need<decltype(&crvIsATIUnit)>("crvIsATIUnit");
  if (get == nullptr) return kExitFailure;
  DWORD ati = 0;
  const HRESULT hr = get(&ati);
  if (FAILED(hr)) return ctx.Fail(hr, L"crvIsATIUnit answered " + Hex(static_cast<std::uint32_t>(hr)));
  ctx.Emit(Json::Object().Set("atiUnit", ati != 0),
           ati ? L"The machine is marked as having an ATI graphics unit (HKCU \"ATIUnit\" is \"Yes\")."
               : L"The machine is not marked as having an ATI graphics unit (HKCU \"ATIUnit\" is not \"Yes\").");
  return kExitOk;
}

} // namespace

VELCTL_COMMAND("hotkeys", "the hot-key codes the firmware reports (crvGetHotKeys)", Plain<HotKeys>);
VELCTL_COMMAND("bezel", "the bezel-button codes the firmware reports (crvGetBezlButtons)", Plain<Bezel>);
VELCTL_COMMAND("wireless", "whether the wireless LAN and WAN radios transmit (crvGetWirelessStatus)", Plain<Wireless>);
VELCTL_COMMAND("wwan", "whether the machine is marked as having a wireless WAN radio (velDetectWlanWwan)", Plain<Wwan>);
VELCTL_COMMAND("lang", "whether the system's interface language is right to left (crvIsReveseLang)", Plain<Lang>);
VELCTL_COMMAND("ati", "whether the machine is marked as having an ATI graphics unit (crvIsATIUnit)", Plain<Ati>);
