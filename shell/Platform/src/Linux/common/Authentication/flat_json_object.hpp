#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "VelunorShellSupport/secret_bytes.hpp"

namespace VelunorPlatform::Linux {

// A JSON object of text members, the shape of every body the sign-in
// service takes and answers, and of the session kept in the keyring.
// Members of another kind (a number) are kept as their JSON text. The texts
// may be tokens: they are cleared when the object goes.
class FlatJsonObject {
 public:
  FlatJsonObject() = default;
  FlatJsonObject(const FlatJsonObject&) = delete;
  FlatJsonObject& operator=(const FlatJsonObject&) = delete;
  FlatJsonObject(FlatJsonObject&&) = default;
  FlatJsonObject& operator=(FlatJsonObject&&) = default;
  ~FlatJsonObject();

  // The object, or none when the bytes are not one JSON object of texts and
  // numbers (nested values, a repeated key). A \u escape of a character
  // beyond ASCII is refused too: the service writes those as they are.
  static std::optional<FlatJsonObject> read(std::span<const std::uint8_t> bytes);
  static std::optional<FlatJsonObject> read(std::string_view text);

  // The object's JSON, members in the order given.
  static VelunorShellSupport::SecretBytes write(
      std::initializer_list<std::pair<std::string_view, std::string_view>> members);

  // The member's text, or none.
  std::optional<std::string_view> text(std::string_view key) const;

 private:
  std::map<std::string, std::string, std::less<>> members_;
};

}  // namespace VelunorPlatform::Linux
