#pragma once

#include <exception>
#include <string>

namespace VelunorShellSupport {

// A text that names no case of the enum it was read as: a newer core sent a
// name this shell does not know. type is the enum's own name
// ("CloseFrameName"); the text is kept for the log.
class ClientNameRefusal : public std::exception {
 public:
  ClientNameRefusal(std::string type, std::string name);

  const std::string& type() const noexcept { return type_; }
  const std::string& name() const noexcept { return name_; }
  const std::string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const ClientNameRefusal& a, const ClientNameRefusal& b) {
    return a.type_ == b.type_ && a.name_ == b.name_;
  }

 private:
  std::string type_;
  std::string name_;
  std::string description_;
};

}  // namespace VelunorShellSupport
