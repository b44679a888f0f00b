#pragma once

// The service with the calls of an account's deletion: the preview's token,
// the request and its status, as the core's control client makes them.

#include <string>

#include "support/service_fixture.hpp"
#include "velunor/protocol/generated/account_deletion.hpp"

namespace velunor::service::testing {

class DeletionFixture : public ServiceFixture {
 protected:
  using ControlOperation = client::operations::ControlOperation;
  using DeletionStatus = std::expected<protocol::generated::AccountDeletionStatusResponse, client::error::ClientError>;

  // The token of the deletion preview the member's bootstrap shows.
  std::string preview_token(Member& member) {
    auto target = client::control::ControlClient::target(ControlOperation::getBootstrap);
    auto body = run(*runtime_, member.client->perform(ControlOperation::getBootstrap, *target, {}));
    EXPECT_TRUE(body);
    auto value = protocol::json::scanner::parse(body ? *body : std::string());
    const auto* preview = value ? value->get("deletionPreview") : nullptr;
    return preview != nullptr ? member_of(protocol::json::canonical::serialize(*preview), "previewToken") : "";
  }

  // Asks for the member's account deletion under the policy contract; the
  // answer read as the status, or the refusal.
  DeletionStatus request_deletion(Member& member, const std::string& body) {
    const std::pair<std::string_view, std::string_view> query[] = {{"contract", "api-policy-1"}};
    auto target = client::control::ControlClient::target(ControlOperation::requestAccountDeletion, query);
    EXPECT_TRUE(target);
    return run(*runtime_, member.client->typed<protocol::generated::AccountDeletionStatusResponse>(
                              ControlOperation::requestAccountDeletion, *target, body));
  }

  DeletionStatus deletion_of(Member& member) {
    auto target = client::control::ControlClient::target(ControlOperation::getAccountDeletion);
    return run(*runtime_, member.client->typed<protocol::generated::AccountDeletionStatusResponse>(
                              ControlOperation::getAccountDeletion, *target));
  }

  static std::string token_body(const std::string& token) { return R"({"previewToken":")" + token + R"("})"; }
};

}  // namespace velunor::service::testing
