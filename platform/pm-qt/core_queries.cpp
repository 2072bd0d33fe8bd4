// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm-qt/core_queries.h"

#include <algorithm>

namespace kivro_qt {
namespace {

// Most texts are short: one call with a small buffer, a second only when the
// text is longer.
constexpr ULONG kFirstTry = 256;

// The returned count may exceed the buffer, which then tells the size needed: with 20 handles the
// first call offers room for 16, the vector grows to 20 and the second call fetches them all.
std::vector<HWND> CoreHandles(const PmCoreInterface *core, HWND hwnd, DisplayHandles kind) {
  std::vector<HWND> handles(16);
  ULONG count = core->QueryHandles(hwnd, kind, handles.data(), static_cast<ULONG>(handles.size()));
  if (count > handles.size()) {
    handles.resize(count);
    count = core->QueryHandles(hwnd, kind, handles.data(), count);
  }
  // Trims the unused places, and the minimum stops a larger second count from adding handles that
  // were never filled in.
  handles.resize(std::min<size_t>(count, handles.size()));
  return handles;
}

std::vector<std::string> CoreTexts(const PmCoreInterface *core, HWND hwnd, DisplayText kind, ULONG count) {
  std::vector<std::string> texts;
  texts.reserve(count);
  for (ULONG i = 0; i < count; ++i) texts.push_back(CoreText(core, hwnd, kind, i));
  return texts;
}

}  // namespace

// Works like CoreHandles, with characters for handles: a text of 300 needs a second call with a
// buffer of 300, while one of exactly 256 is complete after the first.
std::string CoreText(const PmCoreInterface *core, HWND hwnd, DisplayText kind, ULONG index) {
  std::string text(kFirstTry, '\0');
  ULONG length = core->QueryText(hwnd, kind, index, text.data(), kFirstTry);
  if (length > kFirstTry) {
    text.resize(length);
    length = core->QueryText(hwnd, kind, index, text.data(), length);
  }
  // Cuts off the zero bytes behind the text; a longer length from the second call cannot extend it
  // with new ones.
  text.resize(std::min<size_t>(length, text.size()));
  return text;
}

std::string CoreDisplayText(const PmCoreInterface *core, HWND hwnd) {
  return CoreText(core, hwnd, DisplayText::kWindow);
}

std::vector<HWND> CoreChildren(const PmCoreInterface *core, HWND parent) {
  return CoreHandles(core, parent, DisplayHandles::kChildren);
}

bool CoreList(const PmCoreInterface *core, HWND combo, ListInfo *info) {
  DisplayListInfo list;
  // On false, info is left as it was; otherwise the item count from this query bounds the texts
  // fetched next.
  if (!core->QueryList(combo, &list)) return false;
  info->items = CoreTexts(core, combo, DisplayText::kListItem, list.item_count);
  info->selection = list.selection;
  return true;
}

bool CoreSpin(const PmCoreInterface *core, HWND spin, SpinInfo *info) {
  DisplaySpinInfo s;
  if (!core->QuerySpin(spin, &s)) return false;
  info->items = CoreTexts(core, spin, DisplayText::kSpinItem, s.item_count);
  info->index = s.index;
  return true;
}

bool CoreMle(const PmCoreInterface *core, HWND mle, MleInfo *info) {
  DisplayMleInfo m;
  if (!core->QueryMle(mle, &m)) return false;
  // QueryMle has already given the length, so the buffer is sized exactly and one text query is
  // enough.
  info->text.assign(m.text_length, '\0');
  const ULONG length = core->QueryText(mle, DisplayText::kMleText, 0, info->text.data(), m.text_length);
  // A shorter answer trims the text, and a longer one is held to the buffer's size.
  info->text.resize(std::min(length, m.text_length));
  info->anchor = m.anchor;
  info->cursor = m.cursor;
  info->line_count = m.line_count;
  info->serial = m.serial;
  return true;
}

bool CoreMleChange(const PmCoreInterface *core, HWND mle, MleChange *change) {
  DisplayMleChange c;
  if (!core->QueryMleChange(mle, &c)) return false;
  change->serial = c.serial;
  // The caller may pass the same record again, so old edits must go before the new ones are
  // appended.
  change->edits.clear();
  for (ULONG i = 0; i < c.edit_count; ++i) {
    DisplayMleEdit edit;
    // A failure here leaves change half filled, with the new serial but the old anchor and cursor;
    // its contents count only when the result is true.
    if (!core->QueryMleEdit(mle, i, &edit)) return false;
    // The inserted text is asked for by the edit's own index, which pairs it with the offset and
    // removed values just read.
    change->edits.push_back(MleEdit{edit.offset, edit.removed, CoreText(core, mle, DisplayText::kMleEditInserted, i)});
  }
  change->anchor = c.anchor;
  change->cursor = c.cursor;
  return true;
}

bool CoreNotebook(const PmCoreInterface *core, HWND notebook, NotebookInfo *info) {
  DisplayNotebookInfo n;
  if (!core->QueryNotebook(notebook, &n)) return false;
  info->pages.clear();
  for (ULONG i = 0; i < n.page_count; ++i) {
    DisplayNotebookPage page;
    // As with the edits, a page that cannot be read ends the query with only the earlier pages in
    // info.
    if (!core->QueryNotebookPage(notebook, i, &page)) return false;
    // The tab text is looked up by the page's position i, not by page.id.
    info->pages.push_back(
        NotebookPageInfo{page.id, page.style, CoreText(core, notebook, DisplayText::kNotebookTab, i), page.window});
  }
  info->top_page = n.top_page;
  info->page_area = n.page_area;
  info->button_area = n.button_area;
  info->buttons = CoreHandles(core, notebook, DisplayHandles::kNotebookButtons);
  return true;
}

bool CoreFrame(const PmCoreInterface *core, HWND frame, FrameInfo *info) {
  DisplayFrameInfo f;
  // This is the only query whose failure is reported, and it comes before info is touched, so
  // false leaves the caller's record whole.
  if (!core->QueryFrame(frame, &f)) return false;
  info->frame_flags = f.frame_flags;
  info->state = f.state;
  info->icon = f.icon;
  info->client = f.client;
  info->active = f.active;
  info->restore = pm::WindowRect{f.restore_x, f.restore_y, f.restore_cx, f.restore_cy};
  info->open_count = f.open_count;
  info->open_text = CoreText(core, frame, DisplayText::kFrameOpen);
  info->close_text = CoreText(core, frame, DisplayText::kFrameClose);
  info->language = CoreText(core, frame, DisplayText::kFrameLanguage);
  info->tray_text = CoreText(core, frame, DisplayText::kFrameTrayText);
  return true;
}

bool CoreHelp(const PmCoreInterface *core, HWND help, HelpInfo *info) {
  DisplayHelpInfo h;
  if (!core->QueryHelp(help, &h)) return false;
  info->window_title = CoreText(core, help, DisplayText::kHelpWindowTitle);
  info->library = CoreText(core, help, DisplayText::kHelpLibrary);
  info->frame = h.frame;
  info->shown_panel = h.shown_panel;
  info->panel.id = h.panel_id;
  info->panel.title = CoreText(core, help, DisplayText::kHelpPanelTitle);
  // The paragraph count comes from the same QueryHelp answer as the panel id; a count of 0 gives
  // an empty list.
  info->panel.paragraphs = CoreTexts(core, help, DisplayText::kHelpParagraph, h.paragraph_count);
  return true;
}

}  // namespace kivro_qt
