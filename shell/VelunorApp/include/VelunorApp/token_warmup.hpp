#pragma once

#include <memory>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorShellSupport/identity_client.hpp"

namespace VelunorApp {

// Primes the identity client's access token in the background after launch
// and on each activation, so that the first dictation does not wait for it:
// one read at a time, only for a signed-in user, every failure ignored. The
// caller starts it only once setup is complete and a core with a server
// client exists. Made with std::make_shared, as the running read holds it
// weakly. Main thread.
class TokenWarmup final : public std::enable_shared_from_this<TokenWarmup> {
 public:
  explicit TokenWarmup(VelunorPlatform::MainQueue& queue) : queue_(&queue) {}

  // Starts a read unless one is running or there is no identity client;
  // answers whether it started one.
  bool warm(std::shared_ptr<VelunorShellSupport::IdentityClient> identity);

  bool running() const { return running_ != nullptr; }

  // Keeps the running read from asking for a token once the sign-in state
  // is known; a token request already made is left to finish.
  void cancel();

 private:
  struct Read {
    bool cancelled = false;
  };
  void ended(const std::shared_ptr<Read>& read);

  VelunorPlatform::MainQueue* queue_;
  std::shared_ptr<Read> running_;
};

}  // namespace VelunorApp
