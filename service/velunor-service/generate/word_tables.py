#!/usr/bin/env python3
"""Writes the planner's word tables as C++ from the data Debian ships.

- The spellings of American and British English: each word only one of the
  two spells (SCOWL's american-words and british-words lists) paired with
  the other's spelling of it, where the two differ by the known kinds of
  variant ("color"/"colour", "center"/"centre", "organize"/"organise",
  "traveled"/"travelled", "catalog"/"catalogue", "gray"/"grey"); a word
  with no partner in the other list is left out, so it stays as heard.
- The emoji a person may name: each emoji's spoken name and its keywords
  from CLDR's English annotations.

  Each emoji is written in its fully-qualified form (Unicode's emoji-test
  list), so that one shown as text by default ("❤") shows as an emoji.

Usage: word_tables.py SCOWL_DIR CLDR_ANNOTATIONS EMOJI_TEST OUTPUT
"""

import html
import pathlib
import re
import sys

# The parts in which an American spelling differs from the British one.
VARIANTS = [
    ("or", "our"),
    ("er", "re"),
    ("iz", "is"),
    ("yz", "ys"),
    ("l", "ll"),
    ("og", "ogue"),
    ("ense", "ence"),
    ("a", "e"),
    ("e", "ae"),
    ("e", "oe"),
    ("g", "ge"),
    ("ment", "ement"),
    ("ow", "ough"),
    ("am", "amme"),
    ("ll", "l"),
    ("o", "ou"),
    ("f", "ph"),
]


def words_of(folder, stem):
    words = set()
    for path in sorted(pathlib.Path(folder).glob(stem + ".*")):
        if not re.fullmatch(r"\d+", path.suffix[1:]):
            continue
        for line in path.read_text(encoding="latin-1").splitlines():
            word = line.strip()
            if word and word.isascii():
                words.add(word)
    return words


def british_forms(american, british, depth=3):
    """The words of the British list that the American word becomes by at
    most `depth` variant changes."""
    found = []
    seen = {american}
    frontier = [american]
    for _ in range(depth):
        following = []
        for word in frontier:
            for us, uk in VARIANTS:
                start = word.find(us)
                while start >= 0:
                    changed = word[:start] + uk + word[start + len(us):]
                    if changed not in seen:
                        seen.add(changed)
                        following.append(changed)
                        if changed in british:
                            found.append(changed)
                    start = word.find(us, start + 1)
        frontier = following
        if found:
            break
    return found


def spelling_pairs(folder):
    american = words_of(folder, "american-words")
    british = words_of(folder, "british-words")
    pairs = {}
    for word in sorted(american):
        forms = british_forms(word, british)
        if len(forms) == 1:
            pairs[word] = forms[0]
    return pairs


def fully_qualified(emoji_test):
    forms = {}
    for line in pathlib.Path(emoji_test).read_text(encoding="utf-8").splitlines():
        if "; fully-qualified" not in line:
            continue
        emoji = "".join(chr(int(point, 16)) for point in line.split(";")[0].split())
        forms[emoji.replace("\ufe0f", "")] = emoji
    return forms


def emoji_names(annotations, emoji_test):
    forms = fully_qualified(emoji_test)
    text = pathlib.Path(annotations).read_text(encoding="utf-8")
    names = {}
    keywords = {}
    order = []
    for match in re.finditer(r'<annotation cp="([^"]+)"( type="tts")?>([^<]*)</annotation>', text):
        emoji, spoken, words = html.unescape(match.group(1)), match.group(2), html.unescape(match.group(3))
        if spoken:
            names[emoji] = words.strip()
        else:
            if emoji not in keywords:
                order.append(emoji)
            keywords[emoji] = [word.strip() for word in words.split("|") if word.strip()]
    spoken = {}
    # A name first; then a keyword, as the emoji that holds it and whose
    # name ends in it (the shortest such name), else the first that holds it.
    for emoji in order:
        if emoji in names:
            spoken.setdefault(names[emoji].lower(), emoji)
    holders = {}
    for emoji in order:
        for word in keywords.get(emoji, []):
            holders.setdefault(word.lower(), []).append(emoji)
    for word, held in holders.items():
        if word in spoken:
            continue
        ending = [e for e in held if e in names and re.search(r"(^| )" + re.escape(word) + "$", names[e].lower())]
        chosen = min(ending, key=lambda e: len(names[e])) if ending else held[0]
        spoken[word] = chosen
    return {name: forms.get(emoji.replace("\ufe0f", ""), emoji) for name, emoji in spoken.items()
            if re.fullmatch(r"[a-z0-9' -]+", name)}


def literal(text):
    out = []
    for byte in text.encode("utf-8"):
        if 32 <= byte < 127 and chr(byte) not in '"\\?':
            out.append(chr(byte))
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    scowl, annotations, emoji_test, output = sys.argv[1:]
    pairs = spelling_pairs(scowl)
    emoji = emoji_names(annotations, emoji_test)
    lines = [
        "// Generated by generate/word_tables.py from SCOWL's variant lists,",
        "// CLDR's English emoji annotations and Unicode's emoji list.",
        '#include "text/word_tables.hpp"',
        "",
        "namespace velunor::service::text::tables {",
        "",
        "const std::vector<WordPair>& american_british() {",
        "  static const std::vector<WordPair> pairs = {",
    ]
    lines += ["      {%s, %s}," % (literal(us), literal(uk)) for us, uk in sorted(pairs.items())]
    lines += ["  };", "  return pairs;", "}", "", "const std::vector<WordPair>& emoji_names() {",
              "  static const std::vector<WordPair> names = {"]
    lines += ["      {%s, %s}," % (literal(name), literal(e)) for name, e in sorted(emoji.items())]
    lines += ["  };", "  return names;", "}", "", "}  // namespace velunor::service::text::tables", ""]
    path = pathlib.Path(output)
    path.parent.mkdir(parents=True, exist_ok=True)
    content = "\n".join(lines)
    if not path.exists() or path.read_text(encoding="utf-8") != content:
        path.write_text(content, encoding="utf-8")


if __name__ == "__main__":
    main()
