#pragma once

#include <string_view>

#include "velunor/protocol/generated/reliability_vocab.hpp"

namespace velunor::protocol::bundled {

// The built-in classification of well-known macOS applications, by bundle id,
// with which reliability records label the application written into.
struct ReliabilityApplications {
  struct Classification {
    generated::ReliabilitySupportedApp supported_app;
    generated::ReliabilityAppClass app_class;

    friend bool operator==(const Classification&, const Classification&) = default;
  };

  // The row whose bundle id equals the whole identifier lower-cased (full
  // Unicode mapping, root locale); ("other", "other") for any other text,
  // the empty one included. Never fails.
  static Classification classify(std::string_view bundle_id);
};

}  // namespace velunor::protocol::bundled
