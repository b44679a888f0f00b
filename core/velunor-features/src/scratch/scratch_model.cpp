#include "velunor/features/scratch/scratch_model.hpp"

#include <type_traits>
#include <utility>

#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::scratch {

std::optional<ScratchEffect> ScratchModel::reduce(ScratchInput input) {
  return std::visit(
      [this](auto& in) -> std::optional<ScratchEffect> {
        using In = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<In, ScratchIntent>) {
          switch (in) {
            case ScratchIntent::copy:
              if (text_) return ScratchEffect{ScratchEffect::Kind::copy, *text_};
              return std::nullopt;
            case ScratchIntent::share:
              if (text_) return ScratchEffect{ScratchEffect::Kind::share, *text_};
              return std::nullopt;
            case ScratchIntent::clear:
              text_.reset();
              return std::nullopt;
          }
          return std::nullopt;
        } else if constexpr (std::is_same_v<In, ScratchInput::Dictated>) {
          if (in.text.empty()) return std::nullopt;
          if (text_) {
            *text_ += ' ';
            *text_ += in.text;
          } else {
            text_ = std::move(in.text);
          }
          return std::nullopt;
        } else {
          static_assert(std::is_same_v<In, ScratchInput::Reset>);
          text_.reset();
          return std::nullopt;
        }
      },
      input.value);
}

ScratchState ScratchModel::state() const {
  ScratchState state;
  state.label = protocol::copy::scratch_label();
  state.text = text_;
  state.note = protocol::copy::scratch_note();
  if (text_) {
    state.controls = {
        {"scratch.copy", protocol::copy::scratch_copy(), ScratchIntent::copy},
        {"scratch.share", protocol::copy::scratch_share(), ScratchIntent::share},
        {"scratch.clear", protocol::copy::scratch_clear(), ScratchIntent::clear},
    };
  }
  return state;
}

}  // namespace velunor::features::scratch
