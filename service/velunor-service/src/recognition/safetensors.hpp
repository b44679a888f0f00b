#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::service::recognition {

// One tensor of a weights file: its element type as the file names it
// ("F32", "F16", "BF16", ...), its shape and its bytes, little-endian,
// row-major, inside the file's mapping.
struct TensorView {
  std::string dtype;
  std::vector<std::int64_t> shape;
  std::span<const std::byte> bytes;

  std::int64_t elements() const noexcept;
};

// A weights file in the safetensors layout (an 8-byte little-endian header
// length, a JSON header naming each tensor's type, shape and byte range,
// then the data), mapped read-only: the tensors' bytes stay in the page
// cache, shared with every reader of the file, and are never copied.
class SafeTensors {
 public:
  // Maps and checks the file: every tensor's range inside the data, of the
  // size its type and shape give.
  static std::expected<SafeTensors, std::string> open(const std::filesystem::path& file);
  // The same checks over a file's whole bytes, which must outlive the
  // result.
  static std::expected<SafeTensors, std::string> parse(std::span<const std::byte> whole);

  const TensorView* find(std::string_view name) const;
  const std::map<std::string, TensorView, std::less<>>& tensors() const noexcept { return tensors_; }
  // The bytes the file maps.
  std::size_t mapped_bytes() const noexcept;

  struct Mapping;

 private:
  std::shared_ptr<const Mapping> mapping_;
  std::map<std::string, TensorView, std::less<>> tensors_;
};

// The size in bytes of one element of a safetensors type; 0 for a type
// this reader does not know.
std::size_t dtype_size(std::string_view dtype) noexcept;

}  // namespace velunor::service::recognition
