#include "VelunorPlatform/Threads/serial_queue.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "VelunorPlatform/Threads/main_queue_executor.hpp"

namespace VelunorPlatform {

namespace asio = boost::asio;

struct SerialQueue::Strand {
  asio::strand<asio::any_io_executor> strand;
};

SerialQueue::SerialQueue(MainQueue& queue, std::string label)
    : label_(std::move(label)),
      strand_(std::make_unique<Strand>(Strand{asio::make_strand(backgroundExecutor(queue))})) {}

SerialQueue::~SerialQueue() = default;

void SerialQueue::async(std::move_only_function<void()> work) {
  asio::post(strand_->strand, [work = std::move(work)]() mutable { work(); });
}

}  // namespace VelunorPlatform
