#pragma once

// Everything the generated shell half calls: the reader and writer, whole
// buffers, synchronous and asynchronous calls, handle maps, callback slots
// and the load-time check.
#include "VelunorCore/boundary_converter.hpp"
#include "VelunorCore/boundary_error.hpp"
#include "VelunorCore/boundary_handle_map.hpp"
#include "VelunorCore/boundary_internal_error.hpp"
#include "VelunorCore/callback_slot.hpp"
#include "VelunorCore/client_name_refusal.hpp"
#include "VelunorCore/core_buffer.hpp"
#include "VelunorCore/core_call.hpp"
#include "VelunorCore/core_call_async.hpp"
#include "VelunorCore/load_check.hpp"
#include "VelunorCore/stop_process.hpp"
#include "velunor/ffi/generated/velunor_core.h"
