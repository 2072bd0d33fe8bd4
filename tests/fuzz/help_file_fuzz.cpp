// SPDX-License-Identifier: GPL-2.0-or-later
// The help-file reader: any bytes give a document of panels with unique ids
// from 1 to 65535 whose titles and paragraphs are clean UTF-8 lines, and
// problems that name lines of the file.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "platform/pm/help_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Steps through the text one UTF-8 sequence at a time: the lead byte gives the number of
// continuation bytes, and a stray continuation byte gives -1. It checks the shape of each
// sequence, not the code point it stands for.
bool IsCleanLine(const std::string &text) {
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  const auto *end = p + text.size();
  while (p < end) {
    if (*p == '\0' || *p == '\n') return false;
    int extra = *p < 0x80 ? 0 : (*p & 0xE0) == 0xC0 ? 1 : (*p & 0xF0) == 0xE0 ? 2 : (*p & 0xF8) == 0xF0 ? 3 : -1;
    // A sequence takes 1 + extra bytes. With E2 and one byte left after it, end - p is 2 and extra
    // is 2, so it is refused before the loop below reads past the end.
    if (extra < 0 || end - p <= extra) return false;
    for (++p; extra > 0; --extra, ++p)
      if ((*p & 0xC0) != 0x80) return false;
  }
  return true;
}

bool IsTrimmed(const std::string &text) {
  return text.empty() || (text.front() != ' ' && text.front() != '\t' && text.back() != ' ' && text.back() != '\t');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  pm::HelpDocument document;
  // The parser has to drop what the document held: if this panel stayed, an input without ".panel"
  // would fail the check below.
  document.panels.push_back(pm::HelpPanel{9, "left from before", {"stale"}});
  const std::vector<pm::HelpProblem> problems = pm::ParseHelpFile(text, &document);

  std::size_t lines = 0;
  for (std::size_t at = 0; at < size; ++lines) {
    const std::size_t lf = text.find('\n', at);
    at = lf == std::string_view::npos ? size : lf + 1;
  }
  std::set<ULONG> ids;
  for (const pm::HelpPanel &panel : document.panels) {
    if (panel.id == 0 || panel.id > 0xFFFF) fuzz::Fail("panel id %u", panel.id);
    if (!ids.insert(panel.id).second) fuzz::Fail("panel %u twice", panel.id);
    if (!IsCleanLine(panel.title) || !IsTrimmed(panel.title)) fuzz::Fail("panel %u: a bad title", panel.id);
    for (const std::string &paragraph : panel.paragraphs) {
      if (paragraph.empty() || !IsCleanLine(paragraph) || !IsTrimmed(paragraph))
        fuzz::Fail("panel %u: a bad paragraph", panel.id);
    }
    // Compares addresses, so the lookup has to return this very element; the ids were just shown
    // to be unique.
    if (pm::FindHelpPanel(document, panel.id) != &panel) fuzz::Fail("panel %u is not found", panel.id);
    if (text.find(".panel") == std::string_view::npos) fuzz::Fail("a panel without a panel line");
  }
  for (const pm::HelpProblem &problem : problems) {
    if (problem.line > lines) fuzz::Fail("a problem on line %u of %zu", problem.line, lines);
    if (problem.message.empty()) fuzz::Fail("a problem without a message");
  }
  if (document.panels.empty() && problems.empty()) fuzz::Fail("no panel and no problem told");
  return 0;
}
