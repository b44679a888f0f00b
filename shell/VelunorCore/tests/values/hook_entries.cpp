// The core's half of the hook's test entries: the testing library's own
// request and reply, and a hook written in the core.
#include "hook_entries.h"

#include <atomic>
#include <memory>

#include "velunor/ffi/generated/http_hook_converters.hpp"
#include "velunor/ffi/testing/http_hook.hpp"

namespace {

namespace ffi = velunor::ffi;

std::atomic<std::uint32_t> sends{0};

class CoreHook final : public ffi::generated::HttpTransportHook {
 public:
  std::expected<void, ffi::generated::PortFailure> send(const std::shared_ptr<ffi::harness::HttpRequestObject>&,
                                                        const std::shared_ptr<ffi::generated::HttpReply>&) override {
    sends.fetch_add(1);
    return {};
  }
};

}  // namespace

extern "C" uint64_t velunor_test_core_hook(void) {
  return ffi::Converter<std::shared_ptr<ffi::generated::HttpTransportHook>>::lower(std::make_shared<CoreHook>());
}

extern "C" uint32_t velunor_test_core_hook_sends(void) { return sends.load(); }

extern "C" uint64_t velunor_test_hooked_request(void) {
  velunor::client::SignedRequest request;
  request.method = "GET";
  request.path = "/v1/x";
  request.query = "a=1";
  request.headers.emplace("authorization", velunor::protocol::Secret(std::string_view("Bearer t")));
  return ffi::Converter<std::shared_ptr<ffi::harness::HttpRequestObject>>::lower(
      std::make_shared<ffi::testing::HookedRequest>(std::move(request), nullptr,
                                                    std::weak_ptr<velunor::async::CoreRuntime>()));
}

extern "C" uint64_t velunor_test_hooked_reply(void) {
  auto [sender, receiver] = velunor::async::oneshot::channel<ffi::testing::HookAnswer>();
  return ffi::Converter<std::shared_ptr<ffi::generated::HttpReply>>::lower(
      std::make_shared<ffi::testing::HookedReply>(std::move(sender)));
}
