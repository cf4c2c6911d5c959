// velctl display [--model PNPID]: the display type, with every monitor
// examined and the EDID classification of each recorded instance.
#include <windows.h>

#include <string>
#include <vector>

#include "cli/command.h"
#include "commands/commands.h"
#include "host/display_devices.h"
#include "host/display_read.h"
#include "host/display_walk.h"
#include "host/edid.h"
#include "text/words.h"

namespace velctl::commands {
namespace {

using vel::display::EdidFacts;
using vel::display::Verdict;

// The key a script sees for a display type. A value outside the three known types becomes "none",
// the counterpart of "not classified" in the text output.
const wchar_t* TypeKey(std::uint32_t type) {
  switch (type) {
    case vel::display::kLcd: return L"lcd";
    case vel::display::kCrt: return L"crt";
    case vel::display::kFlatPanel: return L"flatPanel";
    default: return L"none";
  }
}

// One phrase for the text output, shared by single instances, whole models and the built-in panel.
// Facts that were not classified return early, because their version and timing would say nothing.
std::wstring Describe(const EdidFacts& facts) {
  switch (facts.type) {
    case vel::display::kLcd:
    case vel::display::kCrt:
    case vel::display::kFlatPanel:
      break;
    default:
      return L"not classified";
  }
  // Just three types get past the switch above, so the last branch can stand for the flat panel
  // without a test. A new type must be added in both places.
  const wchar_t* name = facts.type == vel::display::kLcd   ? L"digital LCD"
                        : facts.type == vel::display::kCrt ? L"analog CRT"
                                                           : L"digital flat panel";
  std::wstring text = std::wstring(name) + L", EDID " + std::to_wstring(facts.version) + L"." +
                      std::to_wstring(facts.revision);
  // The interface is left out when InterfaceName has no name for it, which is why a null pointer
  // is tested here and in FactsJson.
  if (const char* interface_name = vel::display::InterfaceName(facts.interface_type)) {
    // The mask keeps the index within the sixteen digits of the literal: interface type 5 prints
    // as 0x5, and 10 as 0xA.
    text += L", interface " + Widen(interface_name) + L" (0x" + L"0123456789ABCDEF"[facts.interface_type & 0xF] + L")";
  }
  return text + L", first detailed timing " + std::to_wstring(facts.width) + L" x " + std::to_wstring(facts.height);
}

// Unlike Describe, this writes the fields for unclassified facts too, with the type "none", so the
// object has the same keys in every case.
Json FactsJson(const EdidFacts& facts) {
  const char* interface_name = vel::display::InterfaceName(facts.interface_type);
  return Json{{"type", std::wstring(TypeKey(facts.type))},
              {"version", facts.version},
              {"revision", facts.revision},
              {"interface", interface_name != nullptr ? Json(interface_name) : Json()},
              {"width", facts.width},
              {"height", facts.height}};
}

// One recorded instance of a model. The status decides how the rest is read: size is reported only
// when it is ERROR_SUCCESS.
struct Instance {
  std::wstring name;
  LONG status = 0;  // of the "EDID" read
  DWORD size = 0;   // the value's bytes, when read
  EdidFacts facts;
};

// What the registry holds for one model. If opened is false no EDID is recorded for it, which
// differs from a recorded model whose instances could not be classified.
struct Model {
  std::wstring pnp_id;
  bool opened = false;
  std::vector<Instance> instances;
  EdidFacts facts;  // as the library takes it: the last classified instance
};

// The recorded instances of a model, read and classified by the library's
// own read (host/display_read.h) through the DLL's raw registry read.
Model ReadModel(const Invocation& invocation, const std::wstring& pnp_id) {
  Model model;
  model.pnp_id = pnp_id;
  // The read receives only a pointer, not a length, so this buffer must stay at least
  // kEdidValueLimit bytes long. It is reused for the instances, so whatever must outlive the
  // callback is copied into the Instance there.
  std::vector<BYTE> buffer(vel::display::kEdidValueLimit);
  const auto read = vel::display::ReadRecordedModel(
      pnp_id.c_str(), invocation.exports().PadServrGetRegistry, buffer.data(),
      [&](const vel::display::RecordedInstance& r) {
        model.instances.push_back(Instance{r.name, r.status, r.size, r.facts});
      });
  // The return value sums up the whole model, while the callback above has collected the instances
  // one by one.
  model.opened = read.recorded;
  model.facts = read.facts;
  return model;
}

// Appends to text, with indent in front of each line, so the same lines serve under a monitor in
// the full listing and under the heading of a single model.
void ModelText(const Model& model, const std::wstring& indent, std::wstring& text) {
  if (!model.opened) text += indent + L"no EDID is recorded for this model\n";
  for (const auto& instance : model.instances) {
    // Two statuses have their own wording because the value was deliberately not read:
    // ERROR_MORE_DATA for a value that is too long, and ERROR_FILENAME_EXCED_RANGE for a key path
    // that is too long. Other failures print their number, so a denied access shows as "no EDID
    // (error 5)".
    const std::wstring line = instance.status == ERROR_SUCCESS
                                  ? Describe(instance.facts) + L" (" + std::to_wstring(instance.size) + L" bytes)"
                              : instance.status == ERROR_MORE_DATA
                                  ? L"EDID longer than 32768 bytes, not read: not classified"
                              : instance.status == ERROR_FILENAME_EXCED_RANGE
                                  ? L"key path longer than 259 characters, passed over"
                                  : L"no EDID (error " + std::to_wstring(instance.status) + L"): not classified";
    text += indent + L"instance " + instance.name + L": " + line + L"\n";
  }
  if (model.opened) text += indent + L"the model counts as: " + Describe(model.facts) + L" (its last classified instance)\n";
}

// Adds its keys to an object the caller has begun, so a monitor entry and the single-model report
// carry the model in the same form.
void ModelJson(const Model& model, Json& json) {
  Json instances = Json::array();
  for (const auto& instance : model.instances) {
    instances.push_back({{"name", instance.name},
                         {"status", StatusJson(instance.status)},
                         {"bytes", instance.status == ERROR_SUCCESS ? Json(instance.size) : Json()},
                         {"edid", FactsJson(instance.facts)}});
  }
  json["recorded"] = model.opened;
  json["instances"] = instances;
  json["model"] = FactsJson(model.facts);
}

// There is no default case, so a compiler can warn when a new verdict has no key here. The return
// after the switch covers values outside the enumeration.
const wchar_t* VerdictKey(Verdict verdict) {
  switch (verdict) {
    case Verdict::kAdapterSkipped: return L"mirroringDriver";
    case Verdict::kMonitorInactive: return L"inactive";
    case Verdict::kNoPnpId: return L"noPnpId";
    case Verdict::kDefaultMonitor: return L"defaultMonitor";
    case Verdict::kExamined: return L"examined";
  }
  return L"?";
}

// Several parallel lists that the formatters join by position: descriptions matches adapters index
// by index, search.steps names adapters and monitors by their indexes, and models has no index of
// its own. The lists must therefore be built in one walk and not be reordered afterwards.
struct DisplayFacts {
  std::vector<vel::display::AdapterDevice<wchar_t>> adapters;
  std::vector<std::wstring> descriptions;
  vel::display::PanelSearch<wchar_t> search;
  std::vector<Model> models;  // one for each examined monitor, in the walk's order
  bool wide = false;
  HRESULT status = E_FAIL;
  DWORD answer = 0;

  // A mirroring driver is recorded as a step of the adapter, not of its monitors, so the question
  // is answered by looking through the steps.
  bool Skipped(size_t adapter) const {
    for (const auto& step : search.steps) {
      if (step.adapter == adapter && step.verdict == Verdict::kAdapterSkipped) return true;
    }
    return false;
  }
  // Returns nullptr when the walk made no step for this monitor: its adapter was skipped, or the
  // search ended earlier. The pointer leads into search.steps and is valid as long as that vector
  // is unchanged.
  const vel::display::WalkStep<wchar_t>* StepOf(size_t adapter, size_t monitor) const {
    const vel::display::WalkStep<wchar_t>* found = nullptr;
    for (const auto& step : search.steps) {
      if (step.adapter == adapter && step.monitor == monitor) found = &step;
    }
    return found;
  }
};

std::wstring DisplayText(const DisplayFacts& f) {
  std::wstring text = L"Display devices, in the system's order:\n";
  // Counts the examined monitors seen so far and is the only link to f.models. Adapters and
  // monitors must be visited in the walk's order, and the counter may advance only for kExamined,
  // or later monitors would show another monitor's EDID.
  size_t model = 0;
  for (size_t a = 0; a < f.adapters.size(); ++a) {
    const auto& adapter = f.adapters[a];
    text += L"Adapter " + std::to_wstring(a) + L": " + adapter.name + L" \"" + f.descriptions[a] + L"\", state " +
            Hex(adapter.state_flags) + L"\n";
    if (f.Skipped(a)) text += L"  a mirroring driver: its monitors are not examined\n";
    for (size_t m = 0; m < adapter.monitors.size(); ++m) {
      const auto& monitor = adapter.monitors[m];
      text += L"  Monitor " + std::to_wstring(m) + L": " + monitor.device_id + L", state " +
              Hex(monitor.state_flags) + L"\n";
      const auto* step = f.StepOf(a, m);
      if (step == nullptr) {
        // Under a skipped adapter nothing is added, since the line about the mirroring driver
        // already explains it.
        text += f.Skipped(a) ? L"" : L"    not examined: the built-in panel was found before it\n";
        continue;
      }
      switch (step->verdict) {
        case Verdict::kMonitorInactive:
          text += L"    passed over: neither active nor attached alone\n";
          break;
        case Verdict::kNoPnpId:
          text += L"    passed over: the device ID names no model\n";
          break;
        case Verdict::kDefaultMonitor:
          text += L"    passed over: \"Default_Monitor\", the system's stand-in for a monitor it could not identify\n";
          break;
        case Verdict::kExamined:
          text += L"    model " + step->pnp_id + L"\n";
          // For example, if monitor 0 is inactive and monitors 1 and 2 are examined, monitor 1
          // takes models[0] and monitor 2 takes models[1].
          ModelText(f.models[model++], L"    ", text);
          if (step->facts.type == vel::display::kLcd) text += L"    taken as the built-in panel\n";
          break;
        // Prints nothing: the adapter's own line has said it. The case is needed because StepOf
        // matches on the indexes alone and can return the adapter's step.
        case Verdict::kAdapterSkipped:
          break;
      }
    }
  }
  if (f.adapters.empty()) text += L"(none)\n";
  text += f.search.found ? L"Built-in panel: " + Describe(f.search.panel) + L"\n"
                         : L"Built-in panel: none found (no examined monitor's model classifies as a digital LCD)\n";
  // By the rule printed here, 1920 x 1080 is wide, since 1920 * 3 = 5760 exceeds 1080 * 4 = 4320,
  // while 1024 x 768 is not, since both products are 3072.
  text += std::wstring(L"Wide screen (EDID version 1 or higher, revision 2 or higher, first detailed timing wider "
                       L"than 4:3): ") +
          (f.wide ? L"yes" : L"no") + L"\n";
  // This is the export's own answer, printed beside the result worked out above so that the two
  // can be compared. The number is shown only with S_OK.
  text += L"crvIsWideScreenType answers " + (f.status == S_OK ? std::to_wstring(f.answer) : std::wstring(L"nothing")) +
          L" (" + Hex(static_cast<std::uint32_t>(f.status)) + L")";
  return text;
}

// Walks the devices just as DisplayText does, with the same counter into f.models, so a change to
// the order or to the counting belongs in both.
Json DisplayJson(const DisplayFacts& f) {
  Json adapters = Json::array();
  size_t model = 0;
  for (size_t a = 0; a < f.adapters.size(); ++a) {
    const auto& adapter = f.adapters[a];
    Json monitors = Json::array();
    for (size_t m = 0; m < adapter.monitors.size(); ++m) {
      const auto& monitor = adapter.monitors[m];
      Json json = {{"deviceId", monitor.device_id}, {"stateFlags", monitor.state_flags}};
      const auto* step = f.StepOf(a, m);
      if (step == nullptr) {
        // Without a step there are two reasons to tell apart: the adapter was skipped, or the
        // search had already found the panel.
        json["verdict"] = std::wstring(f.Skipped(a) ? L"mirroringDriver" : L"notReached");
      } else {
        json["verdict"] = std::wstring(VerdictKey(step->verdict));
        // A PNP ID is written only for the two verdicts that have one to show; for the others the
        // key is absent.
        if (step->verdict == Verdict::kDefaultMonitor || step->verdict == Verdict::kExamined) {
          json["pnpId"] = step->pnp_id;
        }
        // The counter moves inside this condition, so passed-over monitors do not use up a model.
        if (step->verdict == Verdict::kExamined) ModelJson(f.models[model++], json);
      }
      monitors.push_back(json);
    }
    adapters.push_back({{"name", adapter.name},
                        {"description", f.descriptions[a]},
                        {"stateFlags", adapter.state_flags},
                        {"mirroringDriver", f.Skipped(a)},
                        {"monitors", monitors}});
  }
  return Json{{"adapters", adapters},
              {"panel", f.search.found ? FactsJson(f.search.panel) : Json()},
              {"wide", f.wide},
              {"status", StatusJson(f.status)},
              {"answer", f.status == S_OK ? Json(f.answer) : Json()}};
}

// Reads the registry for the named model without walking the devices, so the model need not belong
// to a monitor that is attached now.
Outcome OneModel(const Invocation& invocation, const std::wstring& pnp_id) {
  return Report(
      ReadModel(invocation, pnp_id),
      [](const Model& model) {
        Json json = {{"pnpId", model.pnp_id}};
        ModelJson(model, json);
        return json;
      },
      [](const Model& model) {
        std::wstring text = L"Monitor model " + model.pnp_id + L" (HKLM\\" + vel::display::kDisplayEnumKey + L"\\" +
                            model.pnp_id + L"):\n";
        ModelText(model, L"  ", text);
        return text;
      });
}

} // namespace

Outcome Display(const Invocation& invocation) {
  if (invocation.Given("--model")) {
    const std::wstring pnp_id = invocation.Text("--model");
    // An option given with an empty value is refused here, because an empty ID would name the
    // parent key and not a model.
    if (pnp_id.empty()) return Mistake(L"--model needs a monitor model's PNP ID", L"--model");
    return OneModel(invocation, pnp_id);
  }
  // The devices as the library walks them, and their descriptions for the reader.
  DisplayFacts facts;
  facts.adapters = vel::display::GatherDisplayDevices(&facts.descriptions);
  // The search asks for a monitor's facts through this callback, which also keeps the full Model
  // for the report. That is what gives models one element per examined monitor, in order. The
  // facts are returned by value, so a later push_back that moves the vector's elements does no
  // harm.
  facts.search = vel::display::FindBuiltInPanel(facts.adapters, [&](const std::wstring& pnp_id) {
    facts.models.push_back(ReadModel(invocation, pnp_id));
    return facts.models.back().facts;
  });
  // The panel's fields are looked at only if a panel was found; without one the screen counts as
  // not wide.
  facts.wide = facts.search.found && vel::display::IsWidePanel(facts.search.panel.version, facts.search.panel.revision,
                                                               facts.search.panel.width, facts.search.panel.height);
  // Preset so that an S_OK without a written answer would show up in the report as 4294967295 and
  // not pass for a plain 0.
  facts.answer = 0xFFFFFFFF;
  facts.status = invocation.exports().crvIsWideScreenType(&facts.answer);
  // Copied out first, because facts is moved into Report on the next line and must not be read
  // after that.
  const HRESULT status = facts.status;
  const Outcome outcome = Report(std::move(facts), DisplayJson, DisplayText);
  // Success means exactly S_OK; another success code such as S_FALSE also ends in the failing
  // outcome, with the report still attached.
  if (status == S_OK) return outcome;
  return Failing(outcome, status, L"crvIsWideScreenType answered " + Hex(static_cast<std::uint32_t>(status)));
}

} // namespace velctl::commands
