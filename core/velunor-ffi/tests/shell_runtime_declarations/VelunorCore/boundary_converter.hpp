#pragma once

// The shell runtime's reader, writer and converter, declared as the
// generated shell half calls them, so that the half can be compiled while
// the shell binding's own runtime is not in the tree. Declarations only:
// nothing here is defined or linked.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VelunorCore {

// Reads throw the binding's internal errors; a read that fails leaves the
// value being read unfinished.
class BoundaryReader {
 public:
  template <typename T>
  T readInt();
  bool readBool();
  float readFloat();
  double readDouble();
  double readDuration();
  std::string readString();
  std::vector<std::uint8_t> readData();
  bool readTag();
  std::size_t readCount();
  std::size_t reservable(std::size_t count) const;
  template <std::size_t N>
  std::size_t readName(const std::array<std::string_view, N>& names, std::string_view type);

  class Nesting {
   public:
    explicit Nesting(BoundaryReader& reader);
    ~Nesting();
  };
};

class BoundaryWriter {
 public:
  template <typename T>
  void writeInt(T value);
  void writeBool(bool value);
  void writeFloat(float value);
  void writeDouble(double value);
  void writeDuration(double seconds);
  void writeString(std::string_view text);
  void writeData(std::span<const std::uint8_t> bytes);
  void writeTag(bool present);
  void writeCount(std::size_t count);
};

[[noreturn]] void unexpectedEnumCase(std::string_view type, std::int32_t number);

template <typename T>
struct BoundaryConverter;

}  // namespace VelunorCore
