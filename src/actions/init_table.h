// The initialisation table: the 87 actions whose libraries velInitActions
// asks to prepare, in the order in which it asks them. Plain data: no
// Windows header.
//
// The order is part of the behaviour: the last call made decides the result,
// and the last failure is the one that stays recorded. Action 8600 is listed
// twice (rows 80 and 81), and the last two "RIMOPS.DLL" rows come after the
// "hidops.dll" and "CRVOPS.DLL" rows.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vel::actions {

struct InitRow {
  std::uint32_t action_id;
  const char* library;  // a bare file name, looked for by the safe search
};

inline constexpr char kAuxOps[] = "AUXOPS.DLL";
inline constexpr char kMenuOps[] = "MENUOPS.DLL";
inline constexpr char kHotOps[] = "HOTOPS.DLL";
inline constexpr char kRimOps[] = "RIMOPS.DLL";
inline constexpr char kHidOps[] = "hidops.dll";
inline constexpr char kCrvOps[] = "CRVOPS.DLL";

inline constexpr InitRow kInitTable[] = {
    {8526, kAuxOps},
    // rows 2 to 21
    {8530, kMenuOps}, {8531, kMenuOps}, {8532, kMenuOps}, {8533, kMenuOps}, {8534, kMenuOps},
    {8535, kMenuOps}, {8536, kMenuOps}, {8537, kMenuOps}, {8538, kMenuOps}, {8541, kMenuOps},
    {8542, kMenuOps}, {8543, kMenuOps}, {8544, kMenuOps}, {8546, kMenuOps}, {8547, kMenuOps},
    {8529, kMenuOps}, {621, kMenuOps},  {8545, kMenuOps}, {8518, kMenuOps}, {8610, kMenuOps},
    // rows 22 to 44
    {414, kHotOps},  {305, kHotOps},  {430, kHotOps},  {438, kHotOps},  {439, kHotOps},  {425, kHotOps},
    {411, kHotOps},  {511, kHotOps},  {611, kHotOps},  {612, kHotOps},  {413, kHotOps},  {613, kHotOps},
    {614, kHotOps},  {615, kHotOps},  {616, kHotOps},  {618, kHotOps},  {619, kHotOps},  {620, kHotOps},
    {8548, kHotOps}, {8549, kHotOps}, {1000, kHotOps}, {1001, kHotOps}, {1002, kHotOps},
    // rows 45 to 81
    {8617, kRimOps}, {8301, kRimOps}, {8550, kRimOps}, {8507, kRimOps}, {8420, kRimOps}, {8421, kRimOps},
    {8596, kRimOps}, {8601, kRimOps}, {8604, kRimOps}, {623, kRimOps},  {8605, kRimOps}, {8422, kRimOps},
    {8423, kRimOps}, {8424, kRimOps}, {8513, kRimOps}, {8514, kRimOps}, {8554, kRimOps}, {8553, kRimOps},
    {8559, kRimOps}, {8555, kRimOps}, {8556, kRimOps}, {8557, kRimOps}, {8558, kRimOps}, {8589, kRimOps},
    {8590, kRimOps}, {8591, kRimOps}, {8592, kRimOps}, {8593, kRimOps}, {8594, kRimOps}, {8595, kRimOps},
    {8587, kRimOps}, {8577, kRimOps}, {8597, kRimOps}, {8598, kRimOps}, {8599, kRimOps}, {8600, kRimOps},
    {8600, kRimOps},
    // rows 82 to 84
    {7577, kHidOps}, {7587, kHidOps}, {7430, kHidOps},
    // row 85
    {8527, kCrvOps},
    // rows 86 and 87
    {8602, kRimOps}, {8603, kRimOps},
};

inline constexpr std::size_t kInitRowCount = sizeof kInitTable / sizeof kInitTable[0];
static_assert(kInitRowCount == 87, "the initialisation table has 87 rows");

} // namespace vel::actions
