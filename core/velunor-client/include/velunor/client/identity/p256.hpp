#pragma once

// The device key's curve checks live with the request proof, which the
// service verifies too; the client names them here.
#include "velunor/protocol/proof/p256.hpp"

namespace velunor::client::identity::p256 {

using protocol::proof::p256::is_point;
using protocol::proof::p256::verifies;

}  // namespace velunor::client::identity::p256
