#pragma once

#include <string>

#include "velunor/features/links/links.hpp"

namespace velunor::features::ports {

// Port (implemented by the shell): opens a checked web page.
class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  virtual std::string debug_form() const = 0;

  virtual void open(const links::WebPage& page) = 0;
};

}  // namespace velunor::features::ports
