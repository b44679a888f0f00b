#pragma once

#include <map>
#include <memory>
#include <string>

#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorPlatform::Linux {

// A notification centre that the workspace posts into from the main
// thread's GLib context: each observer of the name runs there, if it is
// still registered when its turn comes. Main thread.
class PostingNotificationCenter final : public NotificationCenter {
 public:
  Token addObserver(std::string_view name, std::function<void()> handler) override;
  void removeObserver(Token token) override;
  void post(std::string_view name);

 private:
  struct Observer {
    std::string name;
    std::shared_ptr<std::function<void()>> handler;
  };
  std::map<Token, Observer> observers_;
  Token next_ = 0;
};

}  // namespace VelunorPlatform::Linux
