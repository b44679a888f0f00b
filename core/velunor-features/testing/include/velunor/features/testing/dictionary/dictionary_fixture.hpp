#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velunor/features/context/app_context.hpp"
#include "velunor/features/dictionary/dictionary_model.hpp"
#include "velunor/features/dictionary/dictionary_source.hpp"
#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/ports/formatter.hpp"
#include "velunor/features/testing/fixture/library_script.hpp"

namespace velunor::features::dictionary {

// Example states of the dictionary pane: cases of user steps sent to the
// real model, whose requests a scripted dictionary server answers token by
// token under the client's retry policy.
struct DictionaryFixture {
  using Token = fixture::LibraryToken;
  using Tables = fixture::LibraryTables<Entry, protocol::generated::DictionaryListResponse>;
  using DictionaryStep = fixture::LibraryStep<generated::DictionaryIntent>;

  struct DictionaryCase : fixture::LibraryCase<generated::DictionaryIntent> {
    // Descriptions for the document's reader; not used.
    std::optional<std::string> sheet;
    std::optional<std::string> deletion;
  };

  // The dictionary source of one case: every attempt of every request takes
  // the next token the case's steps queued. Only the phrase and the entry to
  // leave out of a lookup are read; the script decides what a listing holds.
  class Scripted final : public DictionarySource,
                         public fixture::ScriptedLibrary<Entry, protocol::generated::DictionaryListResponse> {
   public:
    using ScriptedLibrary::ScriptedLibrary;

    boost::asio::awaitable<Answer<DictionaryListing>> listing(std::optional<std::string> search,
                                                              std::uint64_t limit) const override;
    boost::asio::awaitable<Answer<std::int64_t>> count() const override;
    boost::asio::awaitable<Answer<Entry>> create(std::string text) const override;
    boost::asio::awaitable<Answer<Entry>> rename(Entry entry, std::string text) const override;
    boost::asio::awaitable<Answer<void>> remove(Entry entry) const override;
    // Walks the whole listing, then finds the first entry other than
    // `excluded` with the phrase's normalised form.
    boost::asio::awaitable<Answer<DictionaryMatch>> lookup(Phrase phrase,
                                                           std::optional<EntryId> excluded) const override;

    void write_debug(std::ostream& out) const override;
  };

  Tables tables;
  std::vector<DictionaryCase> cases;

  static fixture::Read<DictionaryFixture> parse(std::string_view text);

  // The model after the case's steps, made as the live pane makes it.
  DictionaryModel drive(const DictionaryCase& dictionary_case, bool manage_account) const;

  // (id, state) for every case in order, always in the desktop form.
  std::vector<std::pair<std::string, generated::DictionaryState>> catalogue(ports::Formatter& formatter,
                                                                            const context::AppContext& context) const;
};

}  // namespace velunor::features::dictionary
