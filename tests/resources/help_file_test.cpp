// SPDX-License-Identifier: GPL-2.0-or-later
// The help files in the build root: each parses into the panels of the four
// pages that ask for them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "resources/program_resources.h"
#include "resources/resource_ids.h"
#include "tests/resources/resource_lookup.h"
#include "tests/support/test_files.h"

namespace {

// Turns a help text into panels keyed by id and compares them with the module of the same
// language. ParseHelp reads line by line and gives up at the first bad line, so a caller must look
// at the error before it trusts the panels. One number ties it together: a page's id is also its
// panel's id and the id of the string that titles it.
struct Panel {
  std::string title;
  std::vector<std::string> paragraphs;
};

struct HelpFile {
  std::map<int, Panel> panels;
  std::string error;  // empty when the file is well formed
};

// Reads the help format: comment lines before the first panel, then
// ".panel <id> <title>" lines each followed by paragraphs split by blank lines.
HelpFile ParseHelp(const std::string &text) {
  HelpFile out;
  std::istringstream in(text);
  std::string line;
  Panel *panel = nullptr;
  std::string paragraph;
  int number = 0;
  auto end_paragraph = [&] {
    // Runs of blank lines add no empty paragraphs, and nothing is stored while no panel is open.
    if (panel != nullptr && !paragraph.empty()) panel->paragraphs.push_back(paragraph);
    paragraph.clear();
  };
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind(".panel ", 0) == 0) {
      // The pending paragraph must be stored before panel moves on, or it would land in the new
      // panel.
      end_paragraph();
      char *rest = nullptr;
      // The number starts after the seven characters of ".panel ". For ".panel 260 A" the id is
      // 260 and rest points at the space, so the title is "A".
      const long id = std::strtol(line.c_str() + 7, &rest, 10);
      // Refuses a line with no digits, with no space after the number, or with an id that is zero,
      // negative or too big for 16 bits.
      if (rest == line.c_str() + 7 || *rest != ' ' || id <= 0 || id > 0xFFFF) {
        out.error = "line " + std::to_string(number) + ": bad panel line";
        return out;
      }
      if (out.panels.count(static_cast<int>(id)) != 0) {
        out.error = "line " + std::to_string(number) + ": panel " + std::to_string(id) + " twice";
        return out;
      }
      // A map does not move its elements on insertion, so this pointer stays good while later
      // panels are added.
      panel = &out.panels[static_cast<int>(id)];
      panel->title = rest + 1;
    } else if (panel == nullptr) {
      if (!line.empty() && line[0] != '#') {
        out.error = "line " + std::to_string(number) + ": text before the first panel";
        return out;
      }
    } else if (line.empty()) {
      end_paragraph();
    } else {
      if (!paragraph.empty()) paragraph += ' ';
      paragraph += line;
    }
  }
  // The last paragraph has no blank line or panel line after it to store it.
  end_paragraph();
  return out;
}

TEST(HelpFiles, parser_rejects_what_the_help_viewer_could_not_show) {
  EXPECT_NE(ParseHelp("stray text\n.panel 260 A\nx\n").error, "");
  EXPECT_NE(ParseHelp(".panel 260 A\nx\n.panel 260 B\ny\n").error, "");
  EXPECT_NE(ParseHelp(".panel x A\n").error, "");
  const HelpFile ok = ParseHelp("# note\n.panel 260 A\none\nline\n\ntwo\n");
  EXPECT_EQ(ok.error, "");
  ASSERT_EQ(ok.panels.count(260), 1u);
  // The two lines "one" and "line" are joined by a space; the blank line starts the second
  // paragraph.
  EXPECT_EQ(ok.panels.at(260).paragraphs, (std::vector<std::string>{"one line", "two"}));
}

struct HelpCase {
  const char *file;
  const ResourceModule *(*module)();
};

// Gives the German module the form without arguments that HelpCase::module holds.
const ResourceModule *German() { return resource_test::GermanModule(); }

TEST(HelpFiles, each_file_has_the_four_page_panels_titled_like_the_tabs) {
  const HelpCase cases[] = {{"kivro.HLP", &ProgramResources}, {"kivro049.HLP", &German}};
  for (const HelpCase &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = ReadFile(std::string(KIVRO_BUILD_ROOT) + "/" + c.file);
    ASSERT_FALSE(text.empty()) << "missing in the build root";
    const HelpFile help = ParseHelp(text);
    ASSERT_EQ(help.error, "");
    // Four panels in all, and each page's id found below, leave no room for a panel that no page
    // asks for.
    ASSERT_EQ(help.panels.size(), 4u);
    const ResourceModule *m = c.module();
    ASSERT_NE(m, nullptr);
    for (int id : {kUserPage, kHostPage, kStatusPage, kServicePage}) {
      ASSERT_EQ(help.panels.count(id), 1u) << "panel " << id;
      const Panel &panel = help.panels.at(id);
      EXPECT_STREQ(panel.title.c_str(), resource_test::FindString(*m, static_cast<USHORT>(id)));
      EXPECT_GE(panel.paragraphs.size(), 3u) << "panel " << id;
      // Every page tells that F3 closes the program.
      EXPECT_NE(text.find("F3"), std::string::npos);
      bool tells_f3 = false;
      // Searched for in the joined paragraphs, panel by panel, since a hit elsewhere in the file
      // says nothing about this one.
      for (const std::string &p : panel.paragraphs) tells_f3 |= p.find("F3") != std::string::npos;
      EXPECT_TRUE(tells_f3) << "panel " << id;
    }
  }
}

}  // namespace
