// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm/help_file.h"

#include <cstdlib>

namespace pm {
namespace {

// Turns the bytes of a help file into panels of paragraphs and a list of problems, one line at a
// time. ParseHelpFile cuts out a line, has CleanLine make it valid UTF-8, and then either starts a
// panel or adds the text to the current paragraph. A small state tells whether text belongs to a
// panel, comes before the first one or is being skipped. The paragraph is gathered in a buffer and
// must be stored before the current panel changes.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at text[i], 0 if none starts there.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  size_t len;
  unsigned min;
  // NUL is valid UTF-8 but is refused here, so that CleanLine replaces it.
  if (c < 0x80) return c == 0 ? 0 : 1;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    min = 0x10000;
  } else
    return 0;
  if (i + len > text.size()) return 0;
  // The shift leaves the payload bits of the first byte: 0x7F >> 2 is 0x1F for a two-byte
  // sequence. For C3 A9 that gives 3, and the loop makes it (3 << 6) | 0x29 = 0xE9.
  unsigned cp = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(text[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // min is the smallest code point that needs this length, so overlong forms fail: C0 80 decodes
  // to 0, below 0x80. Surrogates and values past U+10FFFF are refused too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// The line with every byte that is not UTF-8 replaced; false if any was.
bool CleanLine(std::string_view line, std::string *out) {
  out->clear();
  bool clean = true;
  for (size_t i = 0; i < line.size();) {
    size_t len = Utf8SequenceLength(line, i);
    if (len == 0) {
      out->append(kReplacement);
      clean = false;
      // Moving on by a single byte keeps the good text after a broken sequence: E2 82 41 becomes
      // two replacement characters and then the letter A.
      ++i;
    } else {
      out->append(line.substr(i, len));
      i += len;
    }
  }
  return clean;
}

// The result points into s and is valid only as long as the text behind it. A line of blanks gives
// an empty view.
std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// ".panel <id> <title>": true with the id and title when well formed.
bool ParsePanelLine(std::string_view rest, ULONG *id, std::string *title) {
  rest = Trim(rest);
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  // Five digits at most keep the value below 100000, so the sum cannot overflow. Leading zeros
  // count as digits: 00007 is panel 7, 000007 is refused.
  if (digits == 0 || digits > 5) return false;
  // The number must end at a blank or at the end of the line, so 12a is no id.
  if (digits < rest.size() && rest[digits] != ' ' && rest[digits] != '\t') return false;
  ULONG value = 0;
  for (size_t k = 0; k < digits; ++k) value = value * 10 + static_cast<ULONG>(rest[k] - '0');
  if (value == 0 || value > 0xFFFF) return false;
  *id = value;
  *title = std::string(Trim(rest.substr(digits)));
  return true;
}

}  // namespace

std::vector<HelpProblem> ParseHelpFile(std::string_view text, HelpDocument *document) {
  std::vector<HelpProblem> problems;
  document->panels.clear();
  if (text.size() > kHelpFileLimit) {
    problems.push_back({0, "the file is larger than " + std::to_string(kHelpFileLimit) + " bytes and was not read"});
    return problems;
  }
  enum class Where { kBeforePanels, kInPanel, kSkipping } where = Where::kBeforePanels;
  HelpPanel *panel = nullptr;
  std::string paragraph;
  // Text gathered without a current panel is dropped, and empty paragraphs are not stored, so
  // several blank lines in a row act as one.
  auto end_paragraph = [&] {
    if (panel != nullptr && !paragraph.empty()) panel->paragraphs.push_back(paragraph);
    paragraph.clear();
  };
  ULONG line_no = 0;
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view raw = text.substr(pos, nl == std::string_view::npos ? text.npos : nl - pos);
    // A last line without a newline is still handled; pos then reaches the end and stops the loop.
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    ++line_no;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (!CleanLine(raw, &line)) {
      problems.push_back({line_no, "bytes that are not UTF-8 text were replaced"});
    }
    std::string_view view = Trim(line);
    // The untrimmed line is tested, so an indented .panel is ordinary text, and so is .panels,
    // since a blank or the end must follow the word.
    if (line.rfind(".panel", 0) == 0 && (line.size() == 6 || line[6] == ' ' || line[6] == '\t')) {
      // Done before the line is judged: even a bad or repeated panel line closes the panel above
      // it, whose last paragraph must not be lost.
      end_paragraph();
      ULONG id = 0;
      std::string title;
      if (!ParsePanelLine(std::string_view(line).substr(6), &id, &title)) {
        problems.push_back({line_no,
                            "a panel line needs a number from 1 to 65535; "
                            "the panel is skipped"});
        where = Where::kSkipping;
        panel = nullptr;
      } else if (FindHelpPanel(*document, id) != nullptr) {
        problems.push_back({line_no, "panel " + std::to_string(id) + " appears again; the repeat is skipped"});
        where = Where::kSkipping;
        panel = nullptr;
      } else {
        document->panels.push_back(HelpPanel{id, title, {}});
        // push_back may move the panels in memory, so the pointer is taken again after each one
        // and never kept across it.
        panel = &document->panels.back();
        where = Where::kInPanel;
      }
      continue;
    }
    switch (where) {
      case Where::kBeforePanels:
        // A # marks a comment only before the first panel; inside a panel such a line is text.
        if (!view.empty() && view[0] != '#') {
          problems.push_back({line_no, "text before the first panel is ignored"});
        }
        break;
      case Where::kSkipping: break;
      case Where::kInPanel:
        if (view.empty()) {
          end_paragraph();
        } else {
          if (!paragraph.empty()) paragraph += ' ';
          paragraph.append(view);
        }
        break;
    }
  }
  end_paragraph();
  if (document->panels.empty()) problems.push_back({0, "the file holds no panel"});
  return problems;
}

// The result points into the document and holds until its panels change. ParseHelpFile refuses
// repeated ids, so the first match in a parsed document is the only one.
const HelpPanel *FindHelpPanel(const HelpDocument &document, ULONG id) {
  for (const HelpPanel &p : document.panels) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

}  // namespace pm
