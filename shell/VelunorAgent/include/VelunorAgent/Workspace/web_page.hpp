#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorAgent {

// A page the shell may open in the browser: a plain HTTPS link to a
// lower-case host with a path of letters, digits and a few marks, with no
// port, user, query, fragment or escape.
class WebPage {
 public:
  // Nothing when the text is absent or fails a check.
  static std::optional<WebPage> make(std::optional<std::string_view> text);

  const std::string& url() const noexcept { return url_; }
  const std::string& host() const noexcept { return host_; }
  const std::string& path() const noexcept { return path_; }
  friend bool operator==(const WebPage&, const WebPage&) = default;

 private:
  WebPage(std::string host, std::string path)
      : url_("https://" + host + path), host_(std::move(host)), path_(std::move(path)) {}

  std::string url_;
  std::string host_;
  std::string path_;
};

// Opens a page; answers whether it opened.
class WebPageOpener {
 public:
  virtual ~WebPageOpener() = default;
  virtual bool open(const WebPage& page) = 0;
};

class WorkspaceWebPageOpener final : public WebPageOpener {
 public:
  explicit WorkspaceWebPageOpener(VelunorPlatform::Workspace& workspace) noexcept : workspace_(&workspace) {}
  bool open(const WebPage& page) override;

 private:
  VelunorPlatform::Workspace* workspace_;
};

}  // namespace VelunorAgent
