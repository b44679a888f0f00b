#pragma once

#include <boost/asio/any_io_executor.hpp>

#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPlatform {

// The executors of the main queue and of its background pool, for
// coroutines and timers. Kept out of main_queue.hpp so that its users need
// no Asio.
boost::asio::any_io_executor mainExecutor(MainQueue& queue);
boost::asio::any_io_executor backgroundExecutor(MainQueue& queue);

}  // namespace VelunorPlatform
