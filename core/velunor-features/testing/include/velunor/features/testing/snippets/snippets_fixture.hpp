#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velunor/features/context/app_context.hpp"
#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/ports/formatter.hpp"
#include "velunor/features/snippets/snippets_model.hpp"
#include "velunor/features/snippets/snippets_source.hpp"
#include "velunor/features/testing/fixture/library_script.hpp"

namespace velunor::features::snippets {

// Example states of the snippets pane, the dictionary fixture's twin: cases
// of user steps sent to the real model, whose requests a scripted snippets
// server answers token by token under the client's retry policy. A case
// chooses its layout: the split view, or the phone's sheet.
struct SnippetsFixture {
  using Token = fixture::LibraryToken;
  using Tables = fixture::LibraryTables<Snippet, protocol::generated::SnippetListResponse>;
  using SnippetsStep = fixture::LibraryStep<generated::SnippetsIntent>;

  struct SnippetsCase : fixture::LibraryCase<generated::SnippetsIntent> {
    // Descriptions for the document's reader; not used.
    std::optional<std::string> editor;
    std::optional<std::string> deletion;
    std::optional<std::string> discard;
    // "layout": "sheet", the phone's form; the split view otherwise.
    bool sheet = false;
  };

  // The snippets source of one case: every attempt of every request takes
  // the next token the case's steps queued. Only the candidate and the
  // snippet to leave out of a lookup are read.
  class Scripted final : public SnippetsSource,
                         public fixture::ScriptedLibrary<Snippet, protocol::generated::SnippetListResponse> {
   public:
    using ScriptedLibrary::ScriptedLibrary;

    boost::asio::awaitable<Answer<SnippetListing>> listing(std::optional<std::string> query,
                                                           std::uint64_t limit) const override;
    boost::asio::awaitable<Answer<std::int64_t>> count() const override;
    boost::asio::awaitable<Answer<Snippet>> create(std::string trigger, std::string expansion) const override;
    boost::asio::awaitable<Answer<Snippet>> update(Snippet snippet, std::optional<std::string> trigger,
                                                   std::optional<std::string> expansion) const override;
    boost::asio::awaitable<Answer<void>> remove(Snippet snippet) const override;
    // Walks the whole listing, then finds the first snippet other than
    // `excluded` whose normalised trigger is the candidate's: the same when
    // trigger and expansion are both equal, different otherwise.
    boost::asio::awaitable<Answer<SnippetMatch>> lookup(client::snippets::CheckedSnippet checked,
                                                        std::optional<SnippetId> excluded) const override;
    // Never known: the driver feeds no offer.
    async::watch::Receiver<std::optional<bool>> offered() const override;

    void write_debug(std::ostream& out) const override;
  };

  Tables tables;
  std::vector<SnippetsCase> cases;

  static fixture::Read<SnippetsFixture> parse(std::string_view text);

  // The model after the case's steps, made as the live pane makes it.
  SnippetsModel drive(const SnippetsCase& snippets_case, bool manage_account) const;

  // (id, state) for every case in order, in the form of the case's layout.
  std::vector<std::pair<std::string, generated::SnippetsState>> catalogue(ports::Formatter& formatter,
                                                                          const context::AppContext& context) const;
};

}  // namespace velunor::features::snippets
