#include "VelunorShellSupport/client_name_refusal.hpp"

#include <utility>

namespace VelunorShellSupport {

ClientNameRefusal::ClientNameRefusal(std::string type, std::string name)
    : type_(std::move(type)), name_(std::move(name)), description_("Unknown " + type_ + " name: " + name_) {}

}  // namespace VelunorShellSupport
