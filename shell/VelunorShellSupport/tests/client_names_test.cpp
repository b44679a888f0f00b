#include "VelunorShellSupport/client_names.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace VelunorShellSupport {
namespace {

template <typename E, std::size_t N>
void expectEveryCaseRoundTrips(std::size_t& seen) {
  for (std::size_t i = 0; i < N; ++i) {
    const auto value = static_cast<E>(i);
    EXPECT_EQ(ClientNames::lift<E>(ClientNames::name(value)), value) << ClientNames::name(value);
    ++seen;
  }
}

TEST(ClientNames, EveryCaseLiftsBackFromItsName) {
  std::size_t seen = 0;
  expectEveryCaseRoundTrips<LocalFailure, 10>(seen);
  expectEveryCaseRoundTrips<TransportFailure, 2>(seen);
  EXPECT_EQ(seen, 12u);
  EXPECT_EQ(ClientNames::name(LocalFailure::backpressure), "backpressure");
}

template <typename E>
std::string refusedType(const std::string& text) {
  try {
    (void)ClientNames::lift<E>(text);
  } catch (const ClientNameRefusal& refusal) {
    EXPECT_EQ(refusal.name(), text);
    return refusal.type();
  }
  return "accepted";
}

TEST(ClientNames, OnlyTheExactNameIsACase) {
  EXPECT_EQ(ClientNames::lift<TransportFailure>("timeout"), TransportFailure::timeout);
  EXPECT_EQ(refusedType<TransportFailure>("Timeout"), "TransportFailure");
  EXPECT_EQ(refusedType<TransportFailure>(" timeout"), "TransportFailure");
  EXPECT_EQ(refusedType<LocalFailure>("signing\n"), "LocalFailure");
  // The empty text is no case of any of them.
  EXPECT_EQ(refusedType<LocalFailure>(""), "LocalFailure");
  EXPECT_EQ(refusedType<TransportFailure>(""), "TransportFailure");
}

TEST(ClientNames, RefusalsCompareByTypeAndText) {
  EXPECT_EQ(ClientNameRefusal("LocalFailure", "x"), ClientNameRefusal("LocalFailure", "x"));
  EXPECT_NE(ClientNameRefusal("LocalFailure", "x"), ClientNameRefusal("TransportFailure", "x"));
  EXPECT_STREQ(ClientNameRefusal("CloseFrameName", "TooLarge").what(), "Unknown CloseFrameName name: TooLarge");
}

TEST(ClientNames, DescriptionsNameModuleTypeAndCase) {
  EXPECT_EQ(describe(TransportFailure::timeout), "VelunorShellSupport.TransportFailure.timeout");
  EXPECT_EQ(describe(LocalFailure::notEnrolled), "VelunorShellSupport.LocalFailure.notEnrolled");
}

}  // namespace
}  // namespace VelunorShellSupport
