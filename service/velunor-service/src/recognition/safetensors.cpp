#include "recognition/safetensors.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <limits>

#include "velunor/protocol/json/scanner.hpp"

namespace velunor::service::recognition {

namespace json = protocol::json;

struct SafeTensors::Mapping {
  Mapping(void* at, std::size_t length) : address(at), size(length) {}
  ~Mapping() {
    if (address != nullptr && size > 0) munmap(address, size);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  void* address;
  std::size_t size;
};

namespace {

// A header larger than this is not a weights file's: it would name
// millions of tensors.
constexpr std::uint64_t kMaxHeaderBytes = 100u << 20;

std::expected<std::int64_t, std::string> count_of(const json::JsonValue& value, std::string_view what) {
  const auto* integer = value.if_integer();
  if (integer == nullptr || *integer < 0) return std::unexpected(std::string(what) + " is not a count");
  return *integer;
}

}  // namespace

std::int64_t TensorView::elements() const noexcept {
  std::int64_t count = 1;
  for (const auto extent : shape) count *= extent;
  return count;
}

std::size_t dtype_size(std::string_view dtype) noexcept {
  if (dtype == "F64" || dtype == "I64" || dtype == "U64") return 8;
  if (dtype == "F32" || dtype == "I32" || dtype == "U32") return 4;
  if (dtype == "F16" || dtype == "BF16" || dtype == "I16" || dtype == "U16") return 2;
  if (dtype == "I8" || dtype == "U8" || dtype == "BOOL") return 1;
  return 0;
}

std::expected<SafeTensors, std::string> SafeTensors::parse(std::span<const std::byte> whole) {
  if (whole.size() < 8) return std::unexpected(std::string("the weights file is shorter than its header's length"));
  std::uint64_t header_length = 0;
  for (int i = 7; i >= 0; --i) header_length = header_length << 8 | static_cast<std::uint8_t>(whole[i]);
  if (header_length > kMaxHeaderBytes || header_length > whole.size() - 8)
    return std::unexpected(std::string("the weights file's header runs past its end"));
  const auto header_bytes = whole.subspan(8, header_length);
  const auto data = whole.subspan(8 + header_length);
  auto header =
      json::scanner::parse(std::string_view(reinterpret_cast<const char*>(header_bytes.data()), header_bytes.size()));
  if (!header) return std::unexpected("the weights file's header is not JSON: " + header.error().reason);
  const auto* entries = header->if_object();
  if (entries == nullptr) return std::unexpected(std::string("the weights file's header is not an object"));
  SafeTensors result;
  for (const auto& entry : *entries) {
    auto name = entry.key();
    if (name == "__metadata__") continue;
    const auto fault = [&name](std::string_view why) {
      return std::unexpected("the tensor " + name + " " + std::string(why));
    };
    const auto* dtype = entry.value.get("dtype");
    const auto* shape = entry.value.get("shape");
    const auto* offsets = entry.value.get("data_offsets");
    if (dtype == nullptr || shape == nullptr || offsets == nullptr || !dtype->text() || shape->if_array() == nullptr ||
        offsets->if_array() == nullptr || offsets->if_array()->size() != 2)
      return fault("is not described by a type, a shape and a byte range");
    TensorView view;
    view.dtype = *dtype->text();
    const auto element = dtype_size(view.dtype);
    if (element == 0) return fault("has a type this reader does not know: " + view.dtype);
    std::uint64_t elements = 1;
    for (const auto& extent : *shape->if_array()) {
      auto count = count_of(extent, "an extent");
      if (!count) return fault(count.error());
      if (*count != 0 &&
          elements > std::numeric_limits<std::uint64_t>::max() / element / static_cast<std::uint64_t>(*count))
        return fault("is too large");
      elements *= static_cast<std::uint64_t>(*count);
      view.shape.push_back(*count);
    }
    auto begin = count_of((*offsets->if_array())[0], "a byte offset");
    auto end = count_of((*offsets->if_array())[1], "a byte offset");
    if (!begin || !end) return fault("has a byte range that is not two offsets");
    if (*begin > *end || static_cast<std::uint64_t>(*end) > data.size())
      return fault("has a byte range outside the file's data");
    if (static_cast<std::uint64_t>(*end - *begin) != elements * element)
      return fault("has a byte range of another size than its type and shape give");
    view.bytes = data.subspan(static_cast<std::size_t>(*begin), static_cast<std::size_t>(*end - *begin));
    result.tensors_.emplace(std::move(name), std::move(view));
  }
  return result;
}

std::expected<SafeTensors, std::string> SafeTensors::open(const std::filesystem::path& file) {
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return std::unexpected("the weights file cannot be opened: " + file.string() + ": " + std::strerror(errno));
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return std::unexpected("the weights file is not a regular file: " + file.string());
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  void* address = size > 0 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0) : nullptr;
  ::close(descriptor);
  if (address == MAP_FAILED) return std::unexpected("the weights file cannot be mapped: " + file.string());
  auto mapping = std::make_shared<const Mapping>(address, size);
  auto parsed = parse(std::span(static_cast<const std::byte*>(address), size));
  if (!parsed) return std::unexpected(file.filename().string() + ": " + parsed.error());
  parsed->mapping_ = std::move(mapping);
  return parsed;
}

const TensorView* SafeTensors::find(std::string_view name) const {
  const auto found = tensors_.find(name);
  return found != tensors_.end() ? &found->second : nullptr;
}

std::size_t SafeTensors::mapped_bytes() const noexcept { return mapping_ ? mapping_->size : 0; }

}  // namespace velunor::service::recognition
