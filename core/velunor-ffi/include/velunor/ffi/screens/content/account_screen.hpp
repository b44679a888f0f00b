#pragma once

#include <memory>
#include <optional>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/features/account/account_host.hpp"
#include "velunor/features/service/service_host.hpp"
#include "velunor/ffi/core/client_parts.hpp"
#include "velunor/ffi/screens/parts/hosted_screen.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"

namespace velunor::ffi::screens::content {

using AccountHosted =
    HostedScreen<features::account::AccountHost, features::generated::AccountIntent, features::generated::AccountState>;

// The account pane as the shell holds it. Its failed calls reach the
// service banner through `service`.
class AccountScreen final : public AccountHosted {
 public:
  // Without client parts the pane has neither the account nor the e-mail
  // source and dates on the system wall clock.
  static std::shared_ptr<AccountScreen> spawn(const async::RuntimeHandle& runtime,
                                              const std::optional<core::ClientParts>& client, const ScreenParts& parts,
                                              features::service::ServiceLink service);

  // The bootstrap of an account the setup flow just approved this device
  // for, so that the pane shows it without reading it again.
  void adopt(std::optional<client::snapshots::BootstrapSnapshot> bootstrap) const {
    host_of().adopt(std::move(bootstrap));
  }

 private:
  using AccountHosted::AccountHosted;
};

}  // namespace velunor::ffi::screens::content
