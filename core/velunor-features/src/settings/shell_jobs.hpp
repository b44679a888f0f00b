#pragma once

// The calls into the shell that the setup and the settings window both
// queue on their port queue: a web page opened, a pane of the platform's
// settings opened with its answer, the microphone rows' intent and the
// reliability switch's change.

#include <memory>
#include <optional>
#include <utility>

#include "velunor/features/links/links.hpp"
#include "velunor/features/ports/link_opener.hpp"
#include "velunor/features/screen/inbox.hpp"
#include "velunor/features/screen/port_queue.hpp"
#include "velunor/features/settings/ports.hpp"

namespace velunor::features::settings {

// The page opened where the links name one; nothing where they do not.
inline void open_page(const screen::PortQueue& queue, const std::shared_ptr<ports::LinkOpener>& opener,
                      const std::optional<links::WebPage>& page) {
  if (!page) return;
  queue.run([opener, page = *page] { opener->open(page); });
}

// The pane opened, and the screen told whether it opened: `answer` makes
// the screen's input of that.
template <typename Input, typename Answer>
void open_pane(const screen::PortQueue& queue, const std::shared_ptr<PlatformSettings>& platform,
               generated::PlatformSettingsPane pane, const screen::Inbox<Input>& inbox, Answer answer) {
  queue.run([platform, pane, inbox, answer = std::move(answer)] { inbox.send(answer(platform->open(pane))); });
}

// The microphone rows' intent, where the shell lends the rows.
inline void send_rows(const screen::PortQueue& queue, const std::shared_ptr<MicrophoneRows>& rows,
                      generated::MicrophoneInputsIntent intent) {
  if (rows) queue.run([rows, intent = std::move(intent)] { rows->send(intent); });
}

// The reliability switch told of its change, where the shell has one.
inline void reliability_changed(const screen::PortQueue& queue, const std::shared_ptr<ReliabilitySwitch>& reliability,
                                bool on) {
  if (reliability) queue.run([reliability, on] { reliability->changed(on); });
}

}  // namespace velunor::features::settings
