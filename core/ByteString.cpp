#include "core/ByteString.h"

#include <algorithm>

#include "core/ByteIO.h"

namespace zelvo {

namespace {

bool IsUpper(std::uint8_t b) { return b >= 65 && b <= 90; }
bool IsLower(std::uint8_t b) { return b >= 97 && b <= 122; }

}  // namespace

void ByteString::SetContent(std::span<const std::uint8_t> source) {
  bytes_.assign(source.begin(), source.end());
}

void ByteString::SetLength(std::int32_t total) {
  if (total < 0) return;
  bytes_.resize(static_cast<std::size_t>(total), 0);
}

std::vector<std::uint8_t> ByteString::Mid(std::int32_t startPos, std::int32_t total) const {
  if (total <= 0 || startPos <= 0 || startPos > Length()) return {};
  const auto first = static_cast<std::size_t>(startPos - 1);
  const std::size_t count = std::min(static_cast<std::size_t>(total), bytes_.size() - first);
  return {bytes_.begin() + static_cast<std::ptrdiff_t>(first),
          bytes_.begin() + static_cast<std::ptrdiff_t>(first + count)};
}

std::vector<std::uint8_t> ByteString::Left(std::int32_t total) const {
  if (total >= Length()) return bytes_;
  if (total <= 0) return {};
  return {bytes_.begin(), bytes_.begin() + total};
}

std::vector<std::uint8_t> ByteString::Right(std::int32_t total) const {
  if (total >= Length()) return bytes_;
  if (total <= 0) return {};
  return {bytes_.end() - total, bytes_.end()};
}

void ByteString::Reverse() { std::reverse(bytes_.begin(), bytes_.end()); }

void ByteString::ToLowerCase() {
  for (auto& b : bytes_)
    if (IsUpper(b)) b = static_cast<std::uint8_t>(b + 32);
}

void ByteString::ToUpperCase() {
  for (auto& b : bytes_)
    if (IsLower(b)) b = static_cast<std::uint8_t>(b - 32);
}

void ByteString::ToProperCase() {
  // Only a space starts a new word; every other non-letter keeps the word going.
  bool insideWord = false;
  for (auto& b : bytes_) {
    if (IsUpper(b) || IsLower(b)) {
      if (!insideWord) {
        if (IsLower(b)) b = static_cast<std::uint8_t>(b - 32);
        insideWord = true;
      } else if (IsUpper(b)) {
        b = static_cast<std::uint8_t>(b + 32);
      }
    } else {
      insideWord = (b != 32);
    }
  }
}

std::int32_t ByteString::Search(std::span<const std::uint8_t> source) const {
  if (source.empty() || source.size() > bytes_.size()) return 0;
  const auto it = std::search(bytes_.begin(), bytes_.end(), source.begin(), source.end());
  if (it == bytes_.end()) return 0;
  return static_cast<std::int32_t>(it - bytes_.begin()) + 1;
}

std::int32_t ByteString::SearchReverse(std::span<const std::uint8_t> source) const {
  if (source.empty() || source.size() > bytes_.size()) return 0;
  const auto it = std::find_end(bytes_.begin(), bytes_.end(), source.begin(), source.end());
  if (it == bytes_.end()) return 0;
  const auto p = static_cast<std::int32_t>(it - bytes_.begin()) + 1;
  return Length() - p + 1;
}

void ByteString::AddInteger(std::int16_t value) {
  AppendLE16(bytes_, static_cast<std::uint16_t>(value));
}

void ByteString::AddLong(std::int32_t value) { AppendLE32(bytes_, static_cast<std::uint32_t>(value)); }

void ByteString::InsertEnd(std::span<const std::uint8_t> source) {
  bytes_.insert(bytes_.end(), source.begin(), source.end());
}

void ByteString::InsertEndN(std::span<const std::uint8_t> source, std::int32_t sourceLength) {
  if (sourceLength <= 0) return;
  const std::size_t n = std::min(static_cast<std::size_t>(sourceLength), source.size());
  bytes_.insert(bytes_.end(), source.begin(), source.begin() + static_cast<std::ptrdiff_t>(n));
}

void ByteString::Replace(std::int32_t startPos, std::span<const std::uint8_t> source) {
  if (startPos < 1 || startPos > Length()) return;
  const auto first = static_cast<std::size_t>(startPos - 1);
  const std::size_t n = std::min(source.size(), bytes_.size() - first);
  std::copy_n(source.begin(), n, bytes_.begin() + static_cast<std::ptrdiff_t>(first));
}

void ByteString::Remove(std::int32_t startPos, std::int32_t total) {
  if (startPos < 1 || startPos > Length() || total <= 0) return;
  const auto first = static_cast<std::size_t>(startPos - 1);
  const std::size_t n = std::min(static_cast<std::size_t>(total), bytes_.size() - first);
  bytes_.erase(bytes_.begin() + static_cast<std::ptrdiff_t>(first),
               bytes_.begin() + static_cast<std::ptrdiff_t>(first + n));
}

void ByteString::Insert(std::int32_t startPos, std::span<const std::uint8_t> source) {
  if (startPos < 1) return;
  if (startPos > 1 && startPos > Length()) return;
  bytes_.insert(bytes_.begin() + (startPos - 1), source.begin(), source.end());
}

}  // namespace zelvo
