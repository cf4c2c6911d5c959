/*
 * Answers a running command's questions about its arguments and options. The values stay UTF-8
 * strings under their names and are converted at each call; the single-value getters take the
 * front of what the list getters return, so a name that was not given yields 0 or an empty text.
 */
#include "cli/command.h"

#include "library/library.h"
#include "text/words.h"

namespace velctl {

const Exports& Invocation::exports() const {
  // Static, so that the returned reference outlives the call when library_ is null.
  static const Exports kNone;
  return library_ != nullptr ? library_->exports() : kNone;
}

std::uint32_t Invocation::Number(const std::string& name) const {
  const std::vector<std::uint32_t> numbers = Numbers(name);
  return numbers.empty() ? 0 : numbers.front();
}

std::wstring Invocation::Text(const std::string& name) const {
  const std::vector<std::wstring> texts = Texts(name);
  return texts.empty() ? std::wstring() : texts.front();
}

std::vector<std::uint32_t> Invocation::Numbers(const std::string& name) const {
  std::vector<std::uint32_t> numbers;
  for (const std::wstring& text : Texts(name)) {
    std::uint32_t value = 0;
    ParseNumber(text, value);  // checked while the command line was read
    numbers.push_back(value);
  }
  return numbers;
}

std::vector<std::wstring> Invocation::Texts(const std::string& name) const {
  std::vector<std::wstring> texts;
  const auto found = values_.find(name);
  if (found == values_.end()) return texts;
  for (const std::string& value : found->second) texts.push_back(FromUtf8(value));
  return texts;
}

} // namespace velctl
