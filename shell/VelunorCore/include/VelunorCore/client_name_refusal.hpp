#pragma once

#include <exception>
#include <string>

namespace VelunorCore {

// A type that crosses as the name of its case received a name that is none
// of its cases.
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

}  // namespace VelunorCore
