#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "velunor/audio/broken_invariant.hpp"

namespace velunor::audio {

// Expects the call to stop with the broken invariant worded as `sentence`.
template <class Call>
void expect_broken(Call&& call, std::string_view sentence) {
  try {
    call();
    ADD_FAILURE() << "expected the broken invariant \"" << sentence << "\"";
  } catch (const BrokenInvariant& e) {
    EXPECT_EQ(std::string_view(e.what()), sentence);
  }
}

}  // namespace velunor::audio
