// The growable byte string that carries the Source and Target buffers and every
// codec's output; core/FileIO reads and writes its files. Positions in its
// operations are 1-based; byte sequences passed in or handed out are copies,
// indexed from 0.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace zelvo {

class ByteString {
 public:
  ByteString() = default;
  explicit ByteString(std::span<const std::uint8_t> source) : bytes_(source.begin(), source.end()) {}

  // Content and length.
  void SetContent(std::span<const std::uint8_t> source);
  void SetContent(std::vector<std::uint8_t>&& source) { bytes_ = std::move(source); }
  std::vector<std::uint8_t> Content() const { return bytes_; }
  // Hands the bytes over without a copy and leaves the string empty.
  std::vector<std::uint8_t> Take() { return std::exchange(bytes_, {}); }
  // A view of the content without a copy; valid until the next change.
  std::span<const std::uint8_t> View() const { return bytes_; }
  std::int32_t Length() const { return static_cast<std::int32_t>(bytes_.size()); }
  void SetLength(std::int32_t total);

  // Slices.
  std::vector<std::uint8_t> Mid(std::int32_t startPos, std::int32_t total) const;
  std::vector<std::uint8_t> Left(std::int32_t total) const;
  std::vector<std::uint8_t> Right(std::int32_t total) const;

  // In-place transforms.
  void Reverse();
  void ToLowerCase();
  void ToUpperCase();
  void ToProperCase();

  // Searching. An empty pattern is found nowhere (0).
  std::int32_t Search(std::span<const std::uint8_t> source) const;
  std::int32_t SearchReverse(std::span<const std::uint8_t> source) const;

  // Appending.
  void AddByte(std::uint8_t value) { bytes_.push_back(value); }
  void AddInteger(std::int16_t value);
  void AddLong(std::int32_t value);
  void InsertEnd(std::span<const std::uint8_t> source);
  void InsertEndN(std::span<const std::uint8_t> source, std::int32_t sourceLength);

  // Editing at a position.
  void Replace(std::int32_t startPos, std::span<const std::uint8_t> source);
  void Remove(std::int32_t startPos, std::int32_t total);
  void Insert(std::int32_t startPos, std::span<const std::uint8_t> source);

  bool operator==(const ByteString& other) const = default;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zelvo
