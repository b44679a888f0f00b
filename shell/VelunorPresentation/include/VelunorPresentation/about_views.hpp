#pragma once

#include <functional>
#include <string>

#include "VelunorCore/generated/window_chrome_objects.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPresentation {

// The application's short version and build number, as its bundle gives
// them.
struct AboutFacts {
  std::string shortVersion;
  std::string build;
};

// The whole about window: the product's mark, its name, and the version and
// protocol lines, which can be selected and copied. The lines are the
// core's, asked for once when the view is made and kept for the window's
// life.
class AboutView {
 public:
  using Lines = std::function<VelunorCore::AboutLines(const std::string& shortVersion, const std::string& build)>;

  explicit AboutView(const AboutFacts& facts, const Lines& ask = VelunorCore::aboutLines);

  const VelunorCore::AboutLines& lines() const noexcept { return lines_; }
  VelunorPlatform::Views::Node body() const;

 private:
  VelunorCore::AboutLines lines_;
};

}  // namespace VelunorPresentation
