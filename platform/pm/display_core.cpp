// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm/display_core.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/pm/input.h"
#include "platform/pm/window_query.h"

namespace pm {
namespace {

// What crosses the boundary must be plain data that either side may copy.
template <typename T>
constexpr bool kPlain = std::is_trivially_copyable_v<T> &&std::is_standard_layout_v<T>;
// These types hold no owning members such as std::string, which would fail the check and stop the
// build. The records therefore carry counts, and the strings and lists themselves travel through
// CoreQueryText and CoreQueryHandles into buffers the caller owns.
static_assert(kPlain<WindowInfo> && kPlain<DisplayListInfo> && kPlain<DisplaySpinInfo> && kPlain<DisplayMleInfo> &&
              kPlain<DisplayMleChange> && kPlain<DisplayMleEdit> && kPlain<DisplayNotebookInfo> &&
              kPlain<DisplayNotebookPage> && kPlain<DisplayFrameInfo> && kPlain<DisplayHelpInfo> &&
              kPlain<PointerResource> && kPlain<PmCoreInterface> && kPlain<PmDisplayModule>);

// Copies at most size bytes, adds no terminating zero and returns the full length, so a caller can
// see that its buffer was too short: a text of 10 bytes with a size of 4 copies 4 bytes and
// returns 10. The cut counts bytes and may fall inside a UTF-8 sequence.
ULONG CopyOut(const std::string &text, char *buffer, ULONG size) {
  const size_t n = std::min<size_t>(text.size(), size);
  // A caller that only wants the length may pass a null buffer with size 0; memcpy must not be
  // given a null pointer even for zero bytes.
  if (n > 0) std::memcpy(buffer, text.data(), n);
  return static_cast<ULONG>(text.size());
}

// Follows the same contract as the text form, but capacity and result count handles, not bytes.
// With a capacity of 0 nothing is written through out.
ULONG CopyOut(const std::vector<HWND> &handles, HWND *out, ULONG capacity) {
  const size_t n = std::min<size_t>(handles.size(), capacity);
  std::copy_n(handles.begin(), n, out);
  return static_cast<ULONG>(handles.size());
}

// The result points into items, so it must be used before that vector changes or goes away. An
// index past the end gives null instead of an out-of-range access.
const std::string *Item(const std::vector<std::string> &items, ULONG index) {
  return index < items.size() ? &items[index] : nullptr;
}

// The text kind asks for; empty where the window has none.
std::string FindText(HWND hwnd, DisplayText kind, ULONG index) {
  // found points into one of the records below. They are declared outside the switch so that the
  // string is still alive when the return statement copies it.
  const std::string *found = nullptr;
  ListInfo list;
  SpinInfo spin;
  MleInfo mle;
  MleChange change;
  NotebookInfo notebook;
  FrameInfo frame;
  HelpInfo help;
  switch (kind) {
    case DisplayText::kWindow: return QueryDisplayText(hwnd);
    case DisplayText::kListItem:
      if (QueryList(hwnd, &list)) found = Item(list.items, index);
      break;
    case DisplayText::kSpinItem:
      if (QuerySpin(hwnd, &spin)) found = Item(spin.items, index);
      break;
    case DisplayText::kMleText:
      if (QueryMle(hwnd, &mle)) found = &mle.text;
      break;
    case DisplayText::kMleEditInserted:
      // The query runs first because edits has its final size only after it; the index is then
      // checked against that size. The notebook tab case depends on the same order.
      if (QueryMleChange(hwnd, &change) && index < change.edits.size()) {
        found = &change.edits[index].inserted;
      }
      break;
    case DisplayText::kNotebookTab:
      if (QueryNotebook(hwnd, &notebook) && index < notebook.pages.size()) {
        found = &notebook.pages[index].tab_text;
      }
      break;
    case DisplayText::kFrameOpen:
      if (QueryFrame(hwnd, &frame)) found = &frame.open_text;
      break;
    case DisplayText::kFrameClose:
      if (QueryFrame(hwnd, &frame)) found = &frame.close_text;
      break;
    case DisplayText::kFrameLanguage:
      if (QueryFrame(hwnd, &frame)) found = &frame.language;
      break;
    case DisplayText::kFrameTrayText:
      if (QueryFrame(hwnd, &frame)) found = &frame.tray_text;
      break;
    case DisplayText::kHelpWindowTitle:
      if (QueryHelp(hwnd, &help)) found = &help.window_title;
      break;
    case DisplayText::kHelpLibrary:
      if (QueryHelp(hwnd, &help)) found = &help.library;
      break;
    case DisplayText::kHelpPanelTitle:
      if (QueryHelp(hwnd, &help)) found = &help.panel.title;
      break;
    case DisplayText::kHelpParagraph:
      if (QueryHelp(hwnd, &help)) found = Item(help.panel.paragraphs, index);
      break;
  }
  // A failed query, an index past the end and a text that is really empty all come out as an empty
  // string, so the caller sees length 0 for each of them.
  return found != nullptr ? *found : std::string();
}

// The text is fetched anew on each call. A length measured by one call fits the next one only
// while the window's text stays the same.
ULONG CoreQueryText(HWND hwnd, DisplayText kind, ULONG index, char *buffer, ULONG size) {
  return CopyOut(FindText(hwnd, kind, index), buffer, size);
}

// hwnd plays no part for kTopLevel. As with texts, the result is the full number of handles even
// when capacity is smaller, and 0 also stands for a notebook query that failed.
ULONG CoreQueryHandles(HWND hwnd, DisplayHandles kind, HWND *out, ULONG capacity) {
  NotebookInfo notebook;
  switch (kind) {
    case DisplayHandles::kTopLevel: return CopyOut(QueryTopLevelWindows(), out, capacity);
    case DisplayHandles::kChildren: return CopyOut(QueryChildren(hwnd), out, capacity);
    case DisplayHandles::kNotebookButtons:
      if (!QueryNotebook(hwnd, &notebook)) return 0;
      return CopyOut(notebook.buttons, out, capacity);
  }
  // Reached when kind holds a value that is none of the enumerators, which a caller in another
  // module could pass.
  return 0;
}

// Like the record queries below, it tests out before asking for anything and writes *out only on
// success, so a false result leaves the caller's record untouched. The items follow one by one
// through CoreQueryText with kListItem.
bool CoreQueryList(HWND combo, DisplayListInfo *out) {
  ListInfo info;
  if (out == nullptr || !QueryList(combo, &info)) return false;
  *out = DisplayListInfo{static_cast<ULONG>(info.items.size()), info.selection};
  return true;
}

// The count bounds the index that CoreQueryText accepts with kSpinItem.
bool CoreQuerySpin(HWND spin, DisplaySpinInfo *out) {
  SpinInfo info;
  if (out == nullptr || !QuerySpin(spin, &info)) return false;
  *out = DisplaySpinInfo{static_cast<ULONG>(info.items.size()), info.index};
  return true;
}

// The first value is the text's length in bytes, which is also what CoreQueryText returns for
// kMleText, so it can serve to size the buffer.
bool CoreQueryMle(HWND mle, DisplayMleInfo *out) {
  MleInfo info;
  if (out == nullptr || !QueryMle(mle, &info)) return false;
  *out = DisplayMleInfo{static_cast<ULONG>(info.text.size()), info.anchor, info.cursor, info.line_count, info.serial};
  return true;
}

// Gives the number of edits, not the edits: indexes from 0 to one below that count are valid for
// CoreQueryMleEdit and for kMleEditInserted.
bool CoreQueryMleChange(HWND mle, DisplayMleChange *out) {
  MleChange change;
  if (out == nullptr || !QueryMleChange(mle, &change)) return false;
  *out = DisplayMleChange{change.serial, static_cast<ULONG>(change.edits.size()), change.anchor, change.cursor};
  return true;
}

// An edit is split over two calls. The offset and the removed amount come from here, while the
// inserted text has variable length and comes from CoreQueryText with kMleEditInserted and the
// same index.
bool CoreQueryMleEdit(HWND mle, ULONG index, DisplayMleEdit *out) {
  MleChange change;
  if (out == nullptr || !QueryMleChange(mle, &change) || index >= change.edits.size()) {
    return false;
  }
  *out = DisplayMleEdit{change.edits[index].offset, change.edits[index].removed};
  return true;
}

// The two counts belong to different calls: pages are read through CoreQueryNotebookPage by index,
// button handles through CoreQueryHandles with kNotebookButtons.
bool CoreQueryNotebook(HWND notebook, DisplayNotebookInfo *out) {
  NotebookInfo info;
  if (out == nullptr || !QueryNotebook(notebook, &info)) return false;
  *out = DisplayNotebookInfo{static_cast<ULONG>(info.pages.size()), info.top_page, info.page_area, info.button_area,
                             static_cast<ULONG>(info.buttons.size())};
  return true;
}

// The tab's text is not in the record; CoreQueryText gives it for kNotebookTab with the same
// index.
bool CoreQueryNotebookPage(HWND notebook, ULONG index, DisplayNotebookPage *out) {
  NotebookInfo info;
  if (out == nullptr || !QueryNotebook(notebook, &info) || index >= info.pages.size()) {
    return false;
  }
  // The reference stays valid because info lives until the function returns.
  const NotebookPageInfo &page = info.pages[index];
  *out = DisplayNotebookPage{page.id, page.style, page.window};
  return true;
}

// The restore rectangle is flattened into four plain numbers. The frame's open, close, language
// and tray texts come from CoreQueryText.
bool CoreQueryFrame(HWND frame, DisplayFrameInfo *out) {
  FrameInfo info;
  if (out == nullptr || !QueryFrame(frame, &info)) return false;
  *out = DisplayFrameInfo{info.frame_flags, info.state,     info.icon,       info.client,     info.active,
                          info.restore.x,   info.restore.y, info.restore.cx, info.restore.cy, info.open_count};
  return true;
}

// The paragraph count is that of the panel in this same query and bounds the index for
// kHelpParagraph.
bool CoreQueryHelp(HWND help, DisplayHelpInfo *out) {
  HelpInfo info;
  if (out == nullptr || !QueryHelp(help, &info)) return false;
  *out = DisplayHelpInfo{info.frame, info.shown_panel, info.panel.id, static_cast<ULONG>(info.panel.paragraphs.size())};
  return true;
}

}  // namespace

// There is one table for the whole program, returned by reference so that the loader can fill in
// wake_fd. The initialisers are matched to the members by position: two neighbours with the same
// signature, such as InputMinimize and InputMaximize, would still compile if swapped, so their
// order must follow PmCoreInterface.
PmCoreInterface &DisplayCoreTable() {
  static PmCoreInterface table{kDisplayInterfaceVersion,
                               -1,
                               QueryWindowInfo,
                               CoreQueryText,
                               CoreQueryHandles,
                               QueryCheckState,
                               CoreQueryList,
                               CoreQuerySpin,
                               CoreQueryMle,
                               CoreQueryMleChange,
                               CoreQueryMleEdit,
                               CoreQueryNotebook,
                               CoreQueryNotebookPage,
                               CoreQueryFrame,
                               QueryPointer,
                               CoreQueryHelp,
                               SetDisplayMetrics,
                               InputClick,
                               InputType,
                               InputFocus,
                               InputPickItem,
                               InputSpin,
                               InputMoveCursor,
                               InputPickTab,
                               InputKey,
                               InputResize,
                               InputMinimize,
                               InputMaximize,
                               InputRestore,
                               InputHide,
                               InputClose,
                               InputCloseHelp};
  return table;
}

}  // namespace pm
