// velctl display [--model PNPID]: the display type, with every monitor
// examined and the EDID classification of each recorded instance.
#include <windows.h>

#include <string>
#include <vector>

#include "common/owners.h"
#include "host/display_devices.h"
#include "host/display_read.h"
#include "host/display_walk.h"
#include "host/edid.h"
#include "cli/velctl.h"
#include "velservice.h"

namespace {

using namespace velctl;
using vel::display::EdidFacts;

const wchar_t* TypeKey(std::uint32_t type) {
  switch (type) {
    case vel::display::kLcd: return L"lcd";
    case vel::display::kCrt: return L"crt";
    case vel::display::kFlatPanel: return L"flatPanel";
    default: return L"none";
  }
}

std::wstring Describe(const EdidFacts& facts) {
  switch (facts.type) {
    case vel::display::kLcd:
    case vel::display::kCrt:
    case vel::display::kFlatPanel:
      break;
    default:
      return L"not classified";
  }
  const wchar_t* name = facts.type == vel::display::kLcd   ? L"digital LCD"
                        : facts.type == vel::display::kCrt ? L"analog CRT"
                                                           : L"digital flat panel";
  std::wstring text = std::wstring(name) + L", EDID " + std::to_wstring(facts.version) + L"." +
                     std::to_wstring(facts.revision);
  if (const char* interface_name = vel::display::InterfaceName(facts.interface_type)) {
    text += L", interface " + Widen(interface_name) + L" (0x" + L"0123456789ABCDEF"[facts.interface_type & 0xF] + L")";
  }
  return text + L", first detailed timing " + std::to_wstring(facts.width) + L" x " + std::to_wstring(facts.height);
}

// The interface type of an EDID 1.4 or later digital block, by name; null for a block without one.
Json InterfaceJson(std::uint32_t interface_type) {
  const char* name = vel::display::InterfaceName(interface_type);
  return name != nullptr ? Json(Widen(name)) : Json();
}

Json FactsJson(const EdidFacts& facts) {
  return Json::Object()
      .Set("type", TypeKey(facts.type))
      .Set("version", facts.version)
      .Set("revision", facts.revision)
      .Set("interface", InterfaceJson(facts.interface_type))
      .Set("width", facts.width)
      .Set("height", facts.height);
}

struct Instance {
  std::wstring name;
  LONG status = 0;  // of the "EDID" read
  DWORD size = 0;   // the value's bytes, when read
  EdidFacts facts;
};

struct Model {
  bool opened = false;
  std::vector<Instance> instances;
  EdidFacts facts;  // as the library takes it: the last classified instance
};

// The recorded instances of a model, read and classified by the library's
// own read (host/display_read.h) through the DLL's raw registry read.
Model ReadModel(const Context& ctx, const std::wstring& pnp_id) {
  Model model;
  auto get = ctx.library->Get<vel::store::RegistryRead>("PadServrGetRegistry");
  if (get == nullptr) return model;
  std::vector<BYTE> buffer(vel::display::kEdidValueLimit);
  const auto read = vel::display::ReadRecordedModel(
      pnp_id.c_str(), get, buffer.data(), [&](const vel::display::RecordedInstance& r) {
        model.instances.push_back(Instance{r.name, r.status, r.size, r.facts});
      });
  model.opened = read.recorded;
  model.facts = read.facts;
  return model;
}

void ExplainModel(const Model& model, const std::wstring& indent, std::wstring& text, Json& json) {
  Json instances = Json::Array();
  if (!model.opened) text += indent + L"no EDID is recorded for this model\n";
  for (const auto& instance : model.instances) {
    std::wstring line = instance.status == ERROR_SUCCESS
                            ? Describe(instance.facts) + L" (" + std::to_wstring(instance.size) + L" bytes)"
                        : instance.status == ERROR_MORE_DATA
                            ? L"EDID longer than 32768 bytes, not read: not classified"
                        : instance.status == ERROR_FILENAME_EXCED_RANGE
                            ? L"key path longer than 259 characters, passed over"
                            : L"no EDID (error " + std::to_wstring(instance.status) + L"): not classified";
    text += indent + L"instance " + instance.name + L": " + line + L"\n";
    instances.Push(Json::Object()
                       .Set("name", instance.name)
                       .Set("status", StatusJson(instance.status))
                       .Set("bytes", instance.status == ERROR_SUCCESS ? Json(instance.size) : Json())
                       .Set("edid", FactsJson(instance.facts)));
  }
  if (model.opened) text += indent + L"the model counts as: " + Describe(model.facts) + L" (its last classified instance)\n";
  json.Set("recorded", model.opened).Set("instances", instances).Set("model", FactsJson(model.facts));
}

const wchar_t* VerdictKey(vel::display::Verdict verdict) {
  switch (verdict) {
    case vel::display::Verdict::kAdapterSkipped: return L"mirroringDriver";
    case vel::display::Verdict::kMonitorInactive: return L"inactive";
    case vel::display::Verdict::kNoPnpId: return L"noPnpId";
    case vel::display::Verdict::kDefaultMonitor: return L"defaultMonitor";
    case vel::display::Verdict::kExamined: return L"examined";
  }
  return L"?";
}

int OneModel(Context& ctx, const std::wstring& pnp_id) {
  std::wstring text =
      L"Monitor model " + pnp_id + L" (HKLM\\" + vel::display::kDisplayEnumKey + L"\\" + pnp_id + L"):\n";
  Json json = Json::Object().Set("pnpId", pnp_id);
  ExplainModel(ReadModel(ctx, pnp_id), L"  ", text, json);
  ctx.Emit(json, text);
  return kExitOk;
}

int Display(Context& ctx) {
  auto is_wide = ctx.Need<decltype(&crvIsWideScreenType)>("crvIsWideScreenType");
  if (is_wide == nullptr) return kExitFailure;

  // The devices as the library walks them, and their descriptions for the reader.
  std::vector<std::wstring> descriptions;
  const auto adapters = vel::display::GatherDisplayDevices(&descriptions);

  std::vector<std::pair<std::wstring, Model>> models;
  const auto search = vel::display::FindBuiltInPanel(adapters, [&](const std::wstring& pnp_id) {
    models.emplace_back(pnp_id, ReadModel(ctx, pnp_id));
    return models.back().second.facts;
  });

  std::wstring text = L"Display devices, in the system's order:\n";
  Json adapters_json = Json::Array();
  size_t model_index = 0;
  for (size_t a = 0; a < adapters.size(); ++a) {
    const auto& adapter = adapters[a];
    text += L"Adapter " + std::to_wstring(a) + L": " + adapter.name + L" \"" + descriptions[a] + L"\", state " +
            Hex(adapter.state_flags) + L"\n";
    Json adapter_json = Json::Object()
                            .Set("name", adapter.name)
                            .Set("description", descriptions[a])
                            .Set("stateFlags", adapter.state_flags);
    Json monitors_json = Json::Array();
    bool skipped = false;
    for (const auto& step : search.steps) {
      if (step.adapter == a && step.verdict == vel::display::Verdict::kAdapterSkipped) skipped = true;
    }
    if (skipped) text += L"  a mirroring driver: its monitors are not examined\n";
    for (size_t m = 0; m < adapter.monitors.size(); ++m) {
      const auto& monitor = adapter.monitors[m];
      text += L"  Monitor " + std::to_wstring(m) + L": " + monitor.device_id + L", state " +
              Hex(monitor.state_flags) + L"\n";
      Json monitor_json = Json::Object().Set("deviceId", monitor.device_id).Set("stateFlags", monitor.state_flags);
      const vel::display::WalkStep<wchar_t>* step = nullptr;
      for (const auto& s : search.steps) {
        if (s.adapter == a && s.monitor == m) step = &s;
      }
      if (step == nullptr) {
        text += skipped ? L"" : L"    not examined: the built-in panel was found before it\n";
        monitor_json.Set("verdict", skipped ? L"mirroringDriver" : L"notReached");
      } else {
        monitor_json.Set("verdict", VerdictKey(step->verdict));
        switch (step->verdict) {
          case vel::display::Verdict::kMonitorInactive:
            text += L"    passed over: neither active nor attached alone\n";
            break;
          case vel::display::Verdict::kNoPnpId:
            text += L"    passed over: the device ID names no model\n";
            break;
          case vel::display::Verdict::kDefaultMonitor:
            text += L"    passed over: \"Default_Monitor\", the system's stand-in for a monitor it could not identify\n";
            monitor_json.Set("pnpId", step->pnp_id);
            break;
          case vel::display::Verdict::kExamined: {
            text += L"    model " + step->pnp_id + L"\n";
            monitor_json.Set("pnpId", step->pnp_id);
            ExplainModel(models[model_index++].second, L"    ", text, monitor_json);
            if (step->facts.type == vel::display::kLcd) text += L"    taken as the built-in panel\n";
            break;
          }
          case vel::display::Verdict::kAdapterSkipped:
            break;
        }
      }
      monitors_json.Push(monitor_json);
    }
    adapter_json.Set("mirroringDriver", skipped).Set("monitors", monitors_json);
    adapters_json.Push(adapter_json);
  }
  if (adapters.empty()) text += L"(none)\n";

  const bool wide = search.found && vel::display::IsWidePanel(search.panel.version, search.panel.revision,
                                                              search.panel.width, search.panel.height);
  text += search.found ? L"Built-in panel: " + Describe(search.panel) + L"\n"
                       : L"Built-in panel: none found (no examined monitor's model classifies as a digital LCD)\n";
  text += std::wstring(L"Wide screen (EDID version 1 or higher, revision 2 or higher, first detailed timing wider "
                       L"than 4:3): ") +
          (wide ? L"yes" : L"no") + L"\n";

  DWORD answer = 0xFFFFFFFF;
  const HRESULT hr = is_wide(&answer);
  text += L"crvIsWideScreenType answers " + (hr == S_OK ? std::to_wstring(answer) : std::wstring(L"nothing")) +
          L" (" + Hex(static_cast<std::uint32_t>(hr)) + L")";
  const Json json = Json::Object()
                        .Set("adapters", adapters_json)
                        .Set("panel", search.found ? FactsJson(search.panel) : Json())
                        .Set("wide", wide)
                        .Set("status", StatusJson(hr))
                        .Set("answer", hr == S_OK ? Json(answer) : Json());
  if (hr != S_OK) return ctx.Fail(hr, L"crvIsWideScreenType answered " + Hex(static_cast<std::uint32_t>(hr)), json, text);
  ctx.Emit(json, text);
  return kExitOk;
}

void DefineDisplay(Words& command) {
  struct State {
    std::string model;
    bool given = false;
  };
  auto state = std::make_shared<State>();
  command.Text("--model=PNPID", state->model, "one monitor model's recorded EDID blocks, each classified", &state->given)
      .Runs([state](Context& ctx) {
        if (!state->given) return Display(ctx);
        if (state->model.empty()) return ctx.Usage(L"--model needs a monitor model's PNP ID", L"--model");
        return OneModel(ctx, FromUtf8(state->model));
      });
}

} // namespace

VELCTL_COMMAND("display", "the built-in panel's type (crvIsWideScreenType): every monitor examined and its EDID",
               DefineDisplay);
