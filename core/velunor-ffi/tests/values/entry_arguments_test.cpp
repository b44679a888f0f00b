// The production entries given arguments they cannot lift: the call does not
// run, answers status 2 and names the argument as the core declares it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sample_buffers.hpp"

namespace velunor::ffi {
namespace {

using testing::Bytes;
using testing::received;
using testing::shell_buffer;

TEST(EntryArguments, ALiftFailureNamesTheArgumentInTheCoresSpelling) {
  const Bytes not_utf8{0xFF, 0xFE};
  const Bytes origin{'h', 't', 't', 'p', 's', ':', '/', '/', 'a', '.', 't'};
  struct Row {
    std::string entry;
    std::function<CoreBuffer(CoreCallStatus*)> call;
    std::string message;
  };
  const std::vector<Row> rows{
      {"checked_bundle_id",
       [&](CoreCallStatus* s) { return velunor_ffi_fn_func_checked_bundle_id(shell_buffer(not_utf8), s); },
       "Failed to convert arg 'bundle_id':\nstring bytes are not valid UTF-8"},
      {"reliability_application",
       [&](CoreCallStatus* s) { return velunor_ffi_fn_func_reliability_application(shell_buffer(not_utf8), s); },
       "Failed to convert arg 'bundle_id':\nstring bytes are not valid UTF-8"},
      {"device_key_address",
       [&](CoreCallStatus* s) {
         return velunor_ffi_fn_func_device_key_address(shell_buffer(not_utf8), shell_buffer(origin), s);
       },
       "Failed to convert arg 'bundle_identifier':\nstring bytes are not valid UTF-8"},
      {"checked_https_url",
       [&](CoreCallStatus* s) { return velunor_ffi_fn_func_checked_https_url(shell_buffer(not_utf8), s); },
       "Failed to convert arg 'url':\nstring bytes are not valid UTF-8"},
  };
  for (const auto& row : rows) {
    CoreCallStatus status{0, CoreBuffer{0, 0, nullptr}};
    const CoreBuffer answer = row.call(&status);
    EXPECT_EQ(answer.data, nullptr) << row.entry;
    EXPECT_EQ(status.code, 2) << row.entry;
    const auto message = received(status.error_buf);
    EXPECT_EQ(std::string(message.begin(), message.end()), row.message) << row.entry;
  }
}

}  // namespace
}  // namespace velunor::ffi
