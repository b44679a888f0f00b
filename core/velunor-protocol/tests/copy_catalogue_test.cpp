#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::protocol::copy {
namespace {

struct Text {
  std::string key;
  std::string actual;
  std::string expected;
};

void expect_texts(const std::vector<Text>& texts) {
  for (const auto& [key, actual, expected] : texts) EXPECT_EQ(actual, expected) << key;
}

// Expected texts spell every character beyond ASCII as an escape, so a
// look-alike character in the catalogue cannot pass.
TEST(CopyCatalogue, RepresentativeTextsOfEveryAreaByteForByte) {
  expect_texts({
      {"dictionary_already_there", dictionary_already_there("Dr Lee"),
       "\u201CDr Lee\u201D is already in your dictionary"},
      {"dictionary_full", dictionary_full("1500"), "Your dictionary is full (1500 words)"},
      {"snippets_trigger_in_dictionary", snippets_trigger_in_dictionary("sig"),
       "\u201Csig\u201D is in your dictionary, so it can't be a trigger"},
      {"snippets_character_count", snippets_character_count("12", "4,000"), "12/4,000"},
      {"templates_automatic_say", templates_automatic_say("Mail", "letter"),
       "Automatic in Mail \u00B7 say \u201Cletter\u201D"},
      {"templates_app_moved", templates_app_moved("Mail", "Letter"),
       "Mail was automatic in Letter template. Saving moves it here."},
      {"templates_deleted_elsewhere", templates_deleted_elsewhere("Letter"),
       "Letter template was deleted elsewhere, so your changes to it weren't saved."},
      {"bar_template_inserted", bar_template_inserted("Letter", 42, "Mail"),
       "Letter template \u00B7 42 words into Mail"},
      {"bar_template_text_changed_with", bar_template_text_changed_with("Letter"),
       "Text changed \u2014 copy version with Letter template"},
      {"bar_template_learn_ask", bar_template_learn_ask("Letter", "Mail"),
       "Third time you've switched Letter template off in Mail. Stop using it automatically here?"},
      {"menu_bar_version_line", menu_bar_version_line("1.4.0", "210"), "Version 1.4.0 (210)"},
      {"settings_downloading_line", settings_downloading_line("Velunor", "1.5.0"), "Downloading Velunor 1.5.0\u2026"},
      {"settings_up_to_date_checked_line", settings_up_to_date_checked_line("Velunor", "1.4.0", "5 minutes"),
       "Velunor 1.4.0 \u2014 up to date, checked 5 minutes ago."},
      {"updates_move_heading", updates_move_heading("Velunor"), "Move Velunor to Applications?"},
      {"account_service_line", account_service_line(4, "1.2.0"), "Speaks protocol 4, accepts Velunor 1.2.0 or later"},
      {"account_diagnostic_versions", account_diagnostic_versions("Version 1", "Speaks protocol 4"),
       "Version 1 \u00B7 Speaks protocol 4"},
      {"account_usage_line", account_usage_line("\u2014"), "\u2014 words this month"},
      {"home_figure_with_unit", home_figure_with_unit("3", "h", "saved"), "3 h saved"},
      {"home_not_counted_label", home_not_counted_label("Words"), "Words, not counted yet"},
      {"device_limit_reached", device_limit_reached(5),
       "This account already has 5 Macs. Remove one you no longer use on the Velunor website, then try again."},
      {"sign_in_approve_body", sign_in_approve_body("Studio", "M3", "macOS 15"),
       "Studio (M3, macOS 15). You can remove it later on the Velunor website."},
      {"sign_in_approve_body_name_only", sign_in_approve_body_name_only("Studio"),
       "Studio. You can remove it later on the Velunor website."},
      {"sign_in_code_sent", sign_in_code_sent("a@b.example"), "We sent a six-digit code to a@b.example."},
      {"completion_failed", completion_failed("fn"), "Velunor couldn't listen for fn."},
      {"first_dictation_result", first_dictation_result(12, 5), "12 words in 5 seconds"},
      {"first_dictation_result_one_word", first_dictation_result_one_word(5), "1 word in 5 seconds"},
      {"problem_report_milliseconds", problem_report_milliseconds(250), "250 ms"},
      {"microphone_input_system_default_named", microphone_input_system_default_named("USB Mic"),
       "System default (USB Mic)"},
      {"scratch_note", scratch_note(), "Not saved. It\u2019s gone when you clear it or close Velunor."},
      {"keyboard_writing", keyboard_writing(), "Writing it up"},
      {"keyboard_dictation_writing", keyboard_dictation_writing(), "Writing it up\u2026"},
      {"keyboard_dictation_capture_failed_twice", keyboard_dictation_capture_failed_twice(),
       "The microphone isn\u2019t working here. Use Apple\u2019s mic."},
      {"keyboard_not_set_up", keyboard_not_set_up(), "Velunor isn't set up yet."},
      {"setup_phone_done_body", setup_phone_done_body(), "Velunor works in any app. Here\u2019s the whole routine:"},
      {"device_limit_phone_reached", device_limit_phone_reached(3),
       "This account already has 3 devices. Remove one you no longer use on the Velunor website, then try again."},
      {"sign_in_phone_email_heading", sign_in_phone_email_heading(), "What\u2019s your email?"},
      {"sign_in_phone_device_key_unavailable", sign_in_phone_device_key_unavailable(),
       "This iPhone can't hold Velunor's device key."},
      {"home_phone_could_not_start", home_phone_could_not_start(),
       "Velunor couldn\u2019t start. Close it and open it again."},
      {"problem_report_phone_this_iphone", problem_report_phone_this_iphone(), "This iPhone's ID"},
  });
}

// What the app says of the voice is what the service on this computer
// does, in the desktop's own words: where the audio goes and that it stays
// on the computer, what is kept of a dictation and until when, who reads
// what is kept.
TEST(CopyCatalogue, ThePrivacyTextsDescribeThisComputersService) {
  use_vocabulary(Vocabulary::gnome);
  expect_texts({
      {"privacy_audio_where", privacy_audio_where(),
       "Your audio goes to velunor-service on this computer, which turns it into text and tidies it there. Your audio "
       "never leaves this computer."},
      {"privacy_audio_kept", privacy_audio_kept(),
       "Audio is not saved: the service holds it in memory only while it writes the text, and keeps no copy of the "
       "text. It keeps the reports the app sends of how each dictation went (its steps and times, no audio or words) "
       "and the problem reports you send, until you delete your account."},
      {"privacy_kept_readers", privacy_kept_readers(),
       "What the service keeps, with your dictionary, snippets and settings, is in its own files on this computer, "
       "which only your user account (and this computer's administrator) can read. Deleting your account removes all "
       "of it; your address's sign-ins of the last hour stay until the hour is out."},
      {"setup_phone_full_access_said_body", setup_phone_full_access_said_body(),
       "Records only while you dictate, and sends it to velunor-service on this computer to turn into text. Never "
       "saved, and never leaves this computer."},
  });
  use_vocabulary(Vocabulary::mac);
}

TEST(CopyCatalogue, IntegersArePlainDecimal) {
  expect_texts({
      {"templates_example_too_long 0", templates_example_too_long(0), "Use an example of at most 0 characters"},
      {"templates_line_too_long -3", templates_line_too_long(-3), "Use a line of at most -3 characters, on one line"},
      {"templates_full 1000000", templates_full(1000000), "You have the most templates Velunor keeps (1000000)"},
      {"menu_bar_protocol_line min", menu_bar_protocol_line(std::numeric_limits<std::int64_t>::min()),
       "Speaks protocol -9223372036854775808"},
      {"first_dictation_result_one_second", first_dictation_result_one_second(1000000), "1000000 words in 1 second"},
  });
}

TEST(CopyCatalogue, ParametersAreInsertedExactlyAsGiven) {
  expect_texts({
      {"empty", dictionary_edit_label(""), "Edit "},
      {"empty pair", dictionary_count_line("", ""), " "},
      {"empty middle", templates_say(""), "say \u201C\u201D"},
      {"quotes", dictionary_already_there("\"Lee\" \u201Cx\u201D"),
       "\u201C\"Lee\" \u201Cx\u201D\u201D is already in your dictionary"},
      {"newline", templates_remove_label("a\nb"), "Remove a\nb"},
      {"leading space", bar_template_not_dictated(" Plan"), " Plan not dictated, left blank"},
      {"markup", templates_add_line("<b>&amp;</b>"), "Add this exact line: <b>&amp;</b>"},
  });
  EXPECT_EQ(templates_name_taken("Letter"), templates_name_taken("Letter"));
}

TEST(CopyCatalogue, KeysOfOneTextGiveIdenticalBytes) {
  const std::vector<std::vector<std::string>> groups{
      {dictionary_could_not_delete("x"), snippets_could_not_delete("x")},
      {dictionary_count_line("3", "words"), home_figure("3", "words"), snippets_count_line("3", "words")},
      {dictionary_delete_label("x"), snippets_delete_label("x")},
      {dictionary_delete_question("x"), snippets_delete_question("x")},
      {dictionary_edit_label("x"), snippets_edit_label("x")},
      {dictionary_too_long("64"), snippets_too_long("64")},
      {dictionary_unresolved("x"), snippets_unresolved("x")},
      {bar_template_use("Letter"), templates_use_label("Letter")},
      {keyboard_dictation_undo(), keyboard_undo()},
      {home_phone_open_settings(), setup_phone_open_settings()},
      {settings_phone_keyboard(), setup_phone_progress_keyboard()},
      {scratch_copy(), keyboard_dictation_copy()},
  };
  for (const auto& group : groups) {
    SCOPED_TRACE(group.front());
    EXPECT_FALSE(group.front().empty());
    for (const auto& text : group) EXPECT_EQ(text, group.front());
  }
  EXPECT_EQ(dictionary_too_long("64"), "Use at most 64 characters");
  EXPECT_EQ(keyboard_undo(), "Undo");
}

TEST(CopyCatalogue, SegmentKeysGiveTextKeyText) {
  EXPECT_EQ(completion_try_hint_segments("fn"),
            (std::vector<TextSegment>{TextSegment::text("Hold "), TextSegment::key("fn"),
                                      TextSegment::text(" and say \"Hello, Velunor\"")}));
  EXPECT_EQ(home_first_week_body_segments("Right Option"),
            (std::vector<TextSegment>{TextSegment::text("Open any app, put your cursor in a text field and hold "),
                                      TextSegment::key("Right Option"),
                                      TextSegment::text(". Your first week of numbers will appear here.")}));
  EXPECT_EQ(completion_try_hint_segments("")[1], TextSegment::key(""));
  EXPECT_NE(TextSegment::text("fn"), TextSegment::key("fn"));
  EXPECT_EQ(TextSegment::key("fn").debug(), "key(\"fn\")");
  EXPECT_EQ(TextSegment::text("Hold ").debug(), "text(\"Hold \")");
}

}  // namespace
}  // namespace velunor::protocol::copy
