#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "velunor/client/operations/control_operation.hpp"

namespace velunor::client::operations {
namespace {

TEST(ControlOperation, RoutesComeFromTheCatalogue) {
  struct Case {
    ControlOperation operation;
    std::string_view method;
    std::string_view path;
    std::uint16_t success;
    RequestAuthorization authorization;
  };
  const Case cases[] = {
      {ControlOperation::enrollDevice, "POST", "/v1/devices/enroll", 201, RequestAuthorization::enrollmentProof},
      {ControlOperation::revokeDevice, "DELETE", "/v1/devices/:deviceId", 204, RequestAuthorization::deviceProof},
      {ControlOperation::updatePreferences, "PATCH", "/v1/preferences", 200, RequestAuthorization::deviceProof},
      {ControlOperation::requestAccountDeletion, "POST", "/v1/account-deletion", 202,
       RequestAuthorization::deviceProof},
      {ControlOperation::getAccountDeletion, "GET", "/v1/account-deletion", 200, RequestAuthorization::bearerOnly},
      {ControlOperation::saveTemplates, "PUT", "/v1/templates", 200, RequestAuthorization::deviceProof},
      {ControlOperation::revokeKeyboardKey, "DELETE", "/v1/devices/keyboard-key", 204,
       RequestAuthorization::deviceProof},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(wire_name(c.operation)));
    const auto r = route(c.operation);
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(authorization(c.operation), c.authorization);
  }
}

TEST(ControlOperation, EveryOperationHasItsOwnControlDescriptor) {
  std::set<std::string> paths_and_methods;
  for (const auto operation : kControlOperations) {
    SCOPED_TRACE(std::string(wire_name(operation)));
    const auto r = route(operation);
    EXPECT_TRUE(paths_and_methods.insert(r.method + " " + r.path).second);
    EXPECT_NE(r.success, 0);
    authorization(operation);  // must not stop
  }
  EXPECT_EQ(paths_and_methods.size(), kControlOperationCount);
}

TEST(ControlOperation, EightOperationsAreNotSafeToRepeat) {
  std::set<std::string_view> unsafe;
  for (const auto operation : kControlOperations) {
    if (!is_safe_to_repeat(operation)) unsafe.insert(wire_name(operation));
  }
  EXPECT_EQ(unsafe, (std::set<std::string_view>{"updatePreferences", "applyPreferenceIntent", "createDictionaryEntry",
                                                "createSnippet", "submitProblemReport", "requestAccountDeletion",
                                                "saveTemplates", "readTemplateExample"}));
  EXPECT_EQ(wire_name(kControlOperations.back()), "updateSnippet");
}

}  // namespace
}  // namespace velunor::client::operations
