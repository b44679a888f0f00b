#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "VelunorPlatform/Pasteboard/pasteboard.hpp"

namespace VelunorPlatform::Linux {

// The clipboard of a Wayland session whose compositor offers this process
// no clipboard of its own to read or own while none of its windows has the
// keyboard: it says so rather than pretend. It gives no list and takes no
// write; a clear is a change of owner, as on every pasteboard, so that the
// checks that follow the owner see this process's own clear and nothing
// else.
class UnofferedPasteboard final : public Pasteboard {
 public:
  OwnerChange lastOwnerChange() override { return seen_; }
  void readItems(std::move_only_function<void(Items)> answer) override { answer(std::nullopt); }
  void clear(std::move_only_function<void(PasteboardClear)> answer) override {
    const auto replaced = std::exchange(seen_, seen_.next());
    answer({replaced, seen_});
  }
  std::shared_ptr<PasteboardItem> makeItem() override { return std::make_shared<RefusingItem>(); }
  void write(std::vector<std::shared_ptr<PasteboardItem>>, std::move_only_function<void(bool)> answer) override {
    answer(false);
  }

 private:
  class RefusingItem final : public PasteboardItem {
   public:
    std::vector<std::string> types() const override { return {}; }
    void readData(std::string, std::move_only_function<void(std::optional<PasteboardBytes>)> answer) const override {
      answer(std::nullopt);
    }
    bool setData(std::string_view, PasteboardBytes) override { return false; }
  };
  OwnerChange seen_;
};

}  // namespace VelunorPlatform::Linux
