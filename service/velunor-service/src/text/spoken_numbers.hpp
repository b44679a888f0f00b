#pragma once

#include <vector>

#include "text/dictation_words.hpp"

namespace velunor::service::text {

// Numbers said in words written as a US English writer writes them, for a
// recogniser that writes words only:
// - a cardinal of 10 and more in digits ("twenty five" is "25", "ten
//   thousand" is "10,000": a comma in numbers of five digits and more, none in
//   four, which are as often years as counts); zero to nine stay words in
//   prose ("one of them", "two people"), and so does a number without a
//   first word ("a hundred", "hundreds");
// - an ordinal of 10th and more in digits ("twenty first" is "21st"), first
//   to ninth stay words ("the third time", "a third of");
// - always in digits, whatever the size: a percentage ("5%", "25%", no space
//   in US English), dollars ("$5"), a decimal ("3.5"), millions and billions
//   ("5 million", "2.5 billion");
// - times: an hour of one to twelve with its minutes ("three thirty" is
//   "3:30", "eleven oh five" is "11:05"), with o'clock ("3 o'clock") or a.m.
//   and p.m. ("3 p.m.", "3:30 p.m."); an hour alone stays a word ("at seven in
//   the evening");
// - years said in pairs: "nineteen eighty four" is "1984", "twenty twenty
//   four" is "2024", "nineteen oh five" is "1905"; pairs that begin with
//   thirteen to eighteen only after a word that leads to a year ("in fifteen
//   twenty" is "in 1520", "fifteen twenty minutes" stays two numbers);
// - dates: a month and its day, "march third" is "March 3", with a year
//   "March 3, 2024", a month and a year "March 2024". "May" and "March" take
//   a day only as an ordinal ("may fifth") and never after a subject ("I may
//   first ask"), being verbs too ("we march ten miles").
// Two numbers said one after the other are read as a time when the first
// can be an hour: "nine eleven" is "9:11".
void apply_spoken_numbers(std::vector<Piece>& pieces);

// Times of day in the text of a recogniser that writes digits itself, where
// it left them as a person would not type them: an hour and its minutes
// without their colon after a word that leads to a time or before a.m. and
// p.m. ("at 845" is "at 8:45", "until 1030" "until 10:30"), "three thirty"
// misheard as an hour and an ordinal ("at 3.3rd" is "at 3:30"), and an hour
// and its minutes it left in words ("seven thirty" is "7:30"); "to" leads to
// a time where its clause moves an event ("move the call to 330" is "3:30");
// an hour alone that names a time of day is written in words, as for a
// recogniser of words ("at 6 in the morning" is "at six in the morning",
// "half past 7" "half past seven", "between 9 and 11 tomorrow" "between nine
// and eleven tomorrow"), never with o'clock, a.m. or p.m. The marks
// it put around them are kept.
void apply_recognised_times(std::vector<Piece>& pieces);

// A share a recogniser that writes digits itself wrote with its word ("12
// percent", "2.5 per cent") in the sign, as US English writes it ("12%").
void apply_recognised_percentages(std::vector<Piece>& pieces);

// Minutes said before "past" and an hour of one to twelve, in words or in
// digits ("twenty past four", "20 past 4", "five past 12"), as a clock
// writes them ("4:20", "4:05"), for either kind of recogniser.
void apply_minutes_past(std::vector<Piece>& pieces);

// Numbers a recogniser wrote in digits, written in words for a person who
// wants numbers as words: a whole number ("25" is "twenty-five", "1,200"
// "one thousand two hundred"), a time of day ("4:20" is "four twenty",
// "4:05" "four oh five"), and a share ("25%" is "twenty-five percent").
// Other figures (decimals, money, dates' years) stay as written.
void write_numbers_in_words(std::vector<Piece>& pieces);

}  // namespace velunor::service::text
