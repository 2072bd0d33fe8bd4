// SPDX-License-Identifier: GPL-2.0-or-later
// The reader of help files (the format is described in resource_types.h).
//
// A pure parser: it never fails as a whole. What it cannot read it reports
// as problems with their line numbers and skips, keeping every panel it could
// read: bytes that are not UTF-8 (and NUL bytes) become U+FFFD, a bad or
// repeated ".panel" line drops that panel's text, text outside a panel is
// ignored.
// Thread rules: no shared state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/platform_types.h"

namespace pm {

/// Help files larger than this are not read at all.
inline constexpr size_t kHelpFileLimit = 1 << 20;

struct HelpPanel {
  ULONG id = 0;
  std::string title;
  std::vector<std::string> paragraphs;  // lines of a paragraph joined by one space
};

struct HelpDocument {
  std::vector<HelpPanel> panels;
};

struct HelpProblem {
  ULONG line;  // 1-based; 0 for the file as a whole
  std::string message;
};

std::vector<HelpProblem> ParseHelpFile(std::string_view text, HelpDocument *document);

const HelpPanel *FindHelpPanel(const HelpDocument &document, ULONG id);

}  // namespace pm
