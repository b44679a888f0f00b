#include "velunor/session/keyboard/dictation.hpp"

#include <utility>

#include "actor.hpp"

namespace velunor::session::keyboard {

namespace asio = boost::asio;
using detail::Input;

KeyboardDictation KeyboardDictation::make(KeyboardDictationSetup setup) {
  auto [sender, receiver] = async::mpsc::unbounded_channel<Input>();
  auto [closed_sender, closed_receiver] = async::watch::channel(false);
  const auto runtime = setup.runtime;
  auto actor = std::make_unique<Actor>(std::move(setup), sender.downgrade(), std::move(closed_sender));
  runtime.spawn(Actor::run(std::move(actor), std::move(receiver)));
  return KeyboardDictation(std::move(sender), std::move(closed_receiver));
}

KeyboardDictation::KeyboardDictation(async::mpsc::UnboundedSender<Input> inbox, async::watch::Receiver<bool> closed)
    : inbox_(std::make_shared<async::mpsc::UnboundedSender<Input>>(std::move(inbox))), closed_(std::move(closed)) {}

void KeyboardDictation::start(KeyboardOpening opening) const {
  (void)inbox_->send(Input{Input::Start{std::move(opening)}});
}

void KeyboardDictation::push(std::vector<std::uint8_t> audio) const {
  (void)inbox_->send(Input{Input::Push{std::move(audio)}});
}

void KeyboardDictation::stop(KeyboardStopReason reason) const { (void)inbox_->send(Input{Input::Stop{reason}}); }

void KeyboardDictation::settle(KeyboardInsertOutcome outcome) const {
  (void)inbox_->send(Input{Input::Settle{outcome}});
}

void KeyboardDictation::note(KeyboardNote note) const { (void)inbox_->send(Input{Input::Note{note}}); }

void KeyboardDictation::close() const { (void)inbox_->send(Input{Input::Close{}}); }

asio::awaitable<void> KeyboardDictation::closed() const {
  auto watching = closed_;
  while (!watching.borrow_and_update()) {
    if (!co_await watching.changed()) co_return;
  }
}

}  // namespace velunor::session::keyboard
