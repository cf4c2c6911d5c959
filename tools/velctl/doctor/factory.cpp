#include "doctor/factory.h"

#include "common/text.h"
#include "doctor/wording.h"
#include "menu/menu_rules.h"
#include "menu/platform_boards.h"
#include "store/action_keys.h"

namespace velctl::doctor {

namespace {

namespace menu = vel::menu;

wchar_t FoldAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool SameBoard(const std::wstring& system_id, const wchar_t* board) {
  const std::size_t length = vel::text::Length(board);
  if (system_id.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (FoldAscii(system_id[i]) != FoldAscii(board[i])) return false;
  }
  return true;
}

std::wstring Record(const wchar_t* value) {
  return std::wstring(L"HKLM\\") + vel::store::kProductKeyW + L" \"" + value + L"\"";
}

}  // namespace

std::wstring BoardFamily(const std::wstring& system_id) {
  const struct {
    const wchar_t* id;
    const wchar_t* family;
  } boards[] = {{menu::kHollisBoardId, L"Hollis"}, {menu::kFalunBoardId, L"Falun"}, {menu::kGrevikBoardId, L"Grevik"}};
  for (const auto& board : boards) {
    if (SameBoard(system_id, board.id)) return board.family;
  }
  return L"";
}

Findings CheckFactory(const FactoryFacts& facts) {
  constexpr char kCheck[] = "factory-records";
  const std::wstring provider = kFactoryImage;
  const std::wstring mend =
      L"restore the machine's own records as its factory wrote them (the machine maker's recovery of the factory "
      L"image, or its support for this model); they are the machine's, not part of this product's package";
  Findings found;
  const bool brand_ok = facts.brand_status == 0;
  const bool id_ok = facts.system_id_status == 0 && !facts.system_id.empty();
  // "... \"SystemID\" is not recorded", "... is empty", "... cannot be read (registry status 234)".
  const auto missing = [&](const wchar_t* what, const wchar_t* value, std::int32_t status, const wchar_t* effect) {
    const std::wstring state = status == 0   ? std::wstring(L" is empty")
                               : status == 2 ? std::wstring(L" is not recorded")
                                             : L" cannot be read (registry status " +
                                                   Number(static_cast<std::uint32_t>(status)) + L")";
    found.push_back(MakeExternal(kCheck, value, std::wstring(L"The machine's ") + what + L" " + Record(value) + state +
                                                    L": " + effect,
                                 provider, mend));
  };
  if (!brand_ok) {
    missing(L"brand number", menu::kSystemBrandValue, facts.brand_status,
            L"the quick menu has no default list, so a user without a stored quick menu gets none.");
  }
  if (!id_ok) {
    missing(L"board identifier", menu::kSystemIdValue, facts.system_id_status,
            L"the library takes the board for none of the platform families (Hollis, Falun, Grevik), and the quick "
            L"menu's entries and default list are chosen as for another board.");
  }
  if (brand_ok && id_ok) {
    const std::wstring family = BoardFamily(facts.system_id);
    found.push_back(Make(kCheck, Verdict::kOk, L"",
                         L"The machine's factory records: brand number " + Number(facts.brand) + L" (" +
                             menu::kSystemBrandValue + L") and board " + Quoted(facts.system_id) + L" (" +
                             menu::kSystemIdValue + L", " +
                             (family.empty() ? std::wstring(L"of no platform family the product tells apart")
                                             : L"the " + family + L" family") +
                             L")."));
  }
  return found;
}

}  // namespace velctl::doctor
