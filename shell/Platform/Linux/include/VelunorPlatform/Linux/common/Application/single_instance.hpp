#pragma once

#include <functional>
#include <memory>
#include <string>

namespace VelunorPlatform::Linux {

// One running application per user session: the first process holds the
// application's name on the session bus; a later launch asks it to come
// forward, handing over its activation token (the desktop's permission to
// take the focus, which the desktop gave the later launch, not the first
// process), and ends. Main thread; the request reaches the first process
// through the thread's GLib main context.
class SingleInstance {
 public:
  enum class Claim { first, forwarded, noBus };

  // `busName`: a well-formed bus name. `reopened` runs on the main thread for
  // every later launch, with the token that launch handed over (empty when
  // it had none).
  SingleInstance(std::string busName, std::function<void(const std::string& activationToken)> reopened);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // first: this process holds the name now; forwarded: another held it and
  // was asked to come forward; noBus: there is no session bus, so nothing
  // keeps a second process from running. `activationToken` goes to the
  // first process when there is one.
  Claim claim(const std::string& activationToken = {});

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux
