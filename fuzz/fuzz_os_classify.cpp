// The Windows classification: any version record gives a generation of 0 to
// 10, an edition of 0 to 13, an edition only on the NT family, and reads the
// service-pack and ProductType texts only within their fields.
#include <cstdlib>

#include "fuzz_input.h"
#include "host/os_classify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velfuzz::Input in(data, size);
  vel::host::OsVersionFacts facts;
  const uint8_t flags = in.Take<uint8_t>();
  facts.obtained = flags & 1;
  facts.extended = flags & 2;
  facts.platform_id = in.Take<uint8_t>() % 4;
  facts.major = in.Take<uint8_t>() % 12;
  facts.minor = in.Take<uint8_t>() % 100;
  facts.build = in.Take<uint32_t>();
  facts.service_pack_major = in.Take<uint16_t>();
  facts.suite_mask = in.Take<uint16_t>();
  facts.product_type = in.Take<uint8_t>() % 5;
  facts.tablet_pc_metric = in.Take<int8_t>();
  facts.media_center_metric = in.Take<int8_t>();
  facts.product_type_status = in.Take<int8_t>();
  facts.product_type_bytes = in.Take<uint8_t>();
  // Texts fill their fields completely when the input says so: the
  // classification must stop at the field's end.
  const auto sp = in.Bytes(2 * vel::host::OsVersionFacts::kServicePackChars);
  if (!sp.empty()) std::memcpy(facts.service_pack_text, sp.data(), sp.size());
  const auto pt = in.Bytes(sizeof facts.product_type_text);
  if (!pt.empty()) std::memcpy(facts.product_type_text, pt.data(), pt.size());

  const vel::host::OsClassification c = vel::host::ClassifyOs(facts);
  if (c.os > 10 || c.os_type > 13) std::abort();
  if (facts.platform_id != 2 && c.os_type != 0) std::abort();
  if (!facts.obtained && (c.os != 0 || c.os_type != 0 || c.service_pack != 0)) std::abort();
  vel::host::UsesEditionMetrics(facts);
  vel::host::UsesProductTypeText(facts);
  if (vel::host::OsGenerationName(c.os) == nullptr || vel::host::OsEditionName(c.os_type) == nullptr) std::abort();
  return 0;
}
