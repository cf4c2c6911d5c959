// Turns a fuzzer's bytes into the values a decision function takes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace velfuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  template <typename T>
  T Take() {
    T value{};
    const size_t n = size_ < sizeof(T) ? size_ : sizeof(T);
    std::memcpy(&value, data_, n);
    data_ += n;
    size_ -= n;
    return value;
  }
  // A UTF-16 text of at most max characters (no terminator inside).
  std::u16string Text(size_t max) {
    std::u16string text;
    while (size_ >= 2 && text.size() < max) {
      char16_t c = Take<char16_t>();
      if (c == 0) break;
      text.push_back(c);
    }
    return text;
  }
  std::vector<uint8_t> Bytes(size_t max) {
    const size_t n = size_ < max ? size_ : max;
    std::vector<uint8_t> bytes(data_, data_ + n);
    data_ += n;
    size_ -= n;
    return bytes;
  }
  size_t Left() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// A buffer with guard characters after its usable size: a write past the
// size is caught by Check().
class GuardedText {
 public:
  static constexpr char16_t kGuard = 0xBDBD;
  explicit GuardedText(size_t size, size_t guard = 16) : size_(size), storage_(size + guard, kGuard) {}
  char16_t* data() { return storage_.data(); }
  size_t size() const { return size_; }
  bool GuardIntact() const {
    for (size_t i = size_; i < storage_.size(); ++i) {
      if (storage_[i] != kGuard) return false;
    }
    return true;
  }

 private:
  size_t size_;
  std::vector<char16_t> storage_;
};

} // namespace velfuzz
