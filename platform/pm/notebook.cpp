// SPDX-License-Identifier: GPL-2.0-or-later
// The notebook: pages with tab texts and windows, the top page, the page
// area and the common button area.
//
// Layout, in the notebook's coordinates: the tabs take the top
// kNotebookTabHeight pixels; with BKS_BUTTONAREA the button area takes the
// bottom kNotebookButtonAreaHeight; the page area is what is left, inside a
// margin of kNotebookMargin. The notebook buttons (BS_NOTEBOOKBUTTON) of the
// page on top are shown in the button area, in template order; they are
// children of their page and visible only while it is on top.
#include <algorithm>

#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

namespace pm {
namespace {

constexpr LONG kNotebookTabHeight = 24;
constexpr LONG kNotebookButtonAreaHeight = 32;
constexpr LONG kNotebookMargin = 4;

NotebookPage *FindPage(Window &nb, ULONG id, size_t *index = nullptr) {
  for (size_t i = 0; i < nb.pages.size(); ++i) {
    if (nb.pages[i].id == id) {
      if (index != nullptr) *index = i;
      return &nb.pages[i];
    }
  }
  return nullptr;
}

void SetShown(HWND hwnd, bool shown) {
  Window *w = FindWindow(hwnd);
  if (w == nullptr) return;
  WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, shown ? SWP_SHOW : SWP_HIDE);
  for (HWND child : std::vector<HWND>(w->children)) {
    Window *c = FindWindow(child);
    if (c != nullptr && c->kind == WindowKind::kPushButton && (c->style & BS_NOTEBOOKBUTTON) != 0) {
      WinSetWindowPos(child, 0, 0, 0, 0, 0, shown ? SWP_SHOW : SWP_HIDE);
    }
  }
}

HWND LiveWindow(HWND hwnd) { return FindWindow(hwnd) != nullptr ? hwnd : 0; }

}  // namespace

RECTL NotebookPageArea(const Window &nb) {
  LONG bottom = ((nb.style & BKS_BUTTONAREA) != 0 ? kNotebookButtonAreaHeight : 0);
  RECTL r{kNotebookMargin, bottom + kNotebookMargin, nb.rect.cx - kNotebookMargin,
          nb.rect.cy - kNotebookTabHeight - kNotebookMargin};
  if (r.xRight < r.xLeft) r.xRight = r.xLeft;
  if (r.yTop < r.yBottom) r.yTop = r.yBottom;
  return r;
}

RECTL NotebookButtonArea(const Window &nb) {
  if ((nb.style & BKS_BUTTONAREA) == 0) return RECTL{0, 0, 0, 0};
  return RECTL{0, 0, nb.rect.cx, std::min(nb.rect.cy, kNotebookButtonAreaHeight)};
}

void LayoutNotebookTop(HWND notebook) {
  Window *nb = FindWindow(notebook);
  if (nb == nullptr) return;
  NotebookPage *page = FindPage(*nb, nb->top_page);
  if (page == nullptr || FindWindow(page->window) == nullptr) return;
  HWND window = page->window;
  if ((page->style & BKA_AUTOPAGESIZE) != 0) {
    RECTL area = NotebookPageArea(*nb);
    WinSetWindowPos(window, 0, area.xLeft, area.yBottom, area.xRight - area.xLeft, area.yTop - area.yBottom,
                    SWP_MOVE | SWP_SIZE);
  }
  SetShown(window, true);
}

bool TurnNotebookPage(HWND notebook, ULONG page_id) {
  Window *nb = FindWindow(notebook);
  if (nb == nullptr || page_id == 0 || FindPage(*nb, page_id) == nullptr) return false;
  ULONG old_top = nb->top_page;
  if (old_top == page_id) return true;
  if (NotebookPage *old = FindPage(*nb, old_top)) SetShown(old->window, false);
  if ((nb = FindWindow(notebook)) == nullptr) return true;
  nb->top_page = page_id;
  LayoutNotebookTop(notebook);
  Notify(notebook, DisplayChange::kNotebookTop);
  if ((nb = FindWindow(notebook)) == nullptr) return true;
  PAGESELECTNOTIFY selected{notebook, old_top, page_id};
  NotifyOwner(notebook, BKN_PAGESELECTED, MPFROMP(&selected));
  return true;
}

namespace {

// The handlers of the notebook's messages, one each. nb is the notebook
// window, looked up by NotebookProc.

// BKM_INSERTPAGE: mp1 the reference page, mp2 the page style (low word) and
// where it goes (high word, BKA_). The new page's id, 0 on failure.
MRESULT InsertPage(Window &nb, MPARAM mp1, MPARAM mp2) {
  const USHORT style = SHORT1FROMMP(mp2);
  const USHORT order = SHORT2FROMMP(mp2);
  size_t at = 0;
  switch (order) {
    case BKA_FIRST: at = 0; break;
    case BKA_LAST: at = nb.pages.size(); break;
    case BKA_NEXT:
    case BKA_PREV: {
      size_t ref_index = 0;
      if (FindPage(nb, ULONGFROMMP(mp1), &ref_index) == nullptr) return 0;
      at = order == BKA_NEXT ? ref_index + 1 : ref_index;
      break;
    }
    default: return 0;
  }
  NotebookPage page;
  page.id = TheCore().next_page_id++;
  page.style = style;
  nb.pages.insert(nb.pages.begin() + static_cast<std::ptrdiff_t>(at), page);
  const bool first = nb.top_page == 0;
  if (first) nb.top_page = page.id;
  Notify(nb.hwnd, DisplayChange::kNotebookPages);
  if (first) Notify(nb.hwnd, DisplayChange::kNotebookTop);
  return static_cast<MRESULT>(page.id);
}

// BKM_DELETEPAGE: mp1 the page. The page after it (or the last) comes to
// the top when it was on top.
MRESULT DeletePage(Window &nb, MPARAM mp1) {
  size_t index = 0;
  NotebookPage *page = FindPage(nb, ULONGFROMMP(mp1), &index);
  if (page == nullptr) return FALSE;
  const HWND hwnd = nb.hwnd;
  const bool was_top = page->id == nb.top_page;
  nb.pages.erase(nb.pages.begin() + static_cast<std::ptrdiff_t>(index));
  if (was_top) {
    nb.top_page = nb.pages.empty() ? 0 : nb.pages[std::min(index, nb.pages.size() - 1)].id;
    LayoutNotebookTop(hwnd);
    Notify(hwnd, DisplayChange::kNotebookTop);
  }
  Notify(hwnd, DisplayChange::kNotebookPages);
  return TRUE;
}

// BKM_SETTABTEXT: mp1 the page, mp2 the text.
MRESULT SetTabText(Window &nb, MPARAM mp1, MPARAM mp2) {
  NotebookPage *page = FindPage(nb, ULONGFROMMP(mp1));
  if (page == nullptr) return FALSE;
  const char *text = static_cast<const char *>(PVOIDFROMMP(mp2));
  page->tab_text = text != nullptr ? text : "";
  Notify(nb.hwnd, DisplayChange::kNotebookPages);
  return TRUE;
}

// BKM_QUERYTABTEXT: mp1 the page, mp2 a BOOKTEXT with the buffer. The bytes
// copied.
MRESULT QueryTabText(Window &nb, MPARAM mp1, MPARAM mp2) {
  NotebookPage *page = FindPage(nb, ULONGFROMMP(mp1));
  auto *book = static_cast<BOOKTEXT *>(PVOIDFROMMP(mp2));
  if (page == nullptr || book == nullptr) return 0;
  return CopyToBuffer(page->tab_text, static_cast<LONG>(book->textLen), book->pString);
}

// BKM_SETPAGEWINDOWHWND: mp1 the page, mp2 its window (0 for none). The
// window replaced is hidden; the new one is laid out when its page is on
// top and hidden otherwise.
MRESULT SetPageWindow(Window &nb, MPARAM mp1, MPARAM mp2) {
  NotebookPage *page = FindPage(nb, ULONGFROMMP(mp1));
  const HWND window = HWNDFROMMP(mp2);
  if (page == nullptr || (window != 0 && FindWindow(window) == nullptr)) return FALSE;
  const HWND hwnd = nb.hwnd;
  const HWND previous = page->window;
  page->window = window;
  const bool top = page->id == nb.top_page;
  if (previous != window && FindWindow(previous) != nullptr) SetShown(previous, false);
  Notify(hwnd, DisplayChange::kNotebookPages);
  if (top) {
    LayoutNotebookTop(hwnd);
  } else {
    SetShown(window, false);
  }
  return TRUE;
}

// BKM_QUERYPAGEWINDOWHWND: mp1 the page. Its window while it exists, else 0.
MRESULT QueryPageWindow(Window &nb, MPARAM mp1) {
  NotebookPage *page = FindPage(nb, ULONGFROMMP(mp1));
  return page == nullptr ? 0 : static_cast<MRESULT>(LiveWindow(page->window));
}

// BKM_QUERYPAGEID: mp1 the reference page, mp2 which page (low word, BKA_).
// 0 when there is none.
MRESULT QueryPageId(Window &nb, MPARAM mp1, MPARAM mp2) {
  const USHORT which = SHORT1FROMMP(mp2);
  if (nb.pages.empty()) return 0;
  switch (which) {
    case BKA_TOP: return static_cast<MRESULT>(nb.top_page);
    case BKA_FIRST: return static_cast<MRESULT>(nb.pages.front().id);
    case BKA_LAST: return static_cast<MRESULT>(nb.pages.back().id);
    case BKA_NEXT:
    case BKA_PREV: {
      size_t index = 0;
      if (FindPage(nb, ULONGFROMMP(mp1), &index) == nullptr) return 0;
      if (which == BKA_NEXT) {
        return index + 1 < nb.pages.size() ? static_cast<MRESULT>(nb.pages[index + 1].id) : 0;
      }
      return index > 0 ? static_cast<MRESULT>(nb.pages[index - 1].id) : 0;
    }
    default: return 0;
  }
}

}  // namespace

MRESULT NotebookProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window *nb = FindWindow(hwnd);
  if (nb == nullptr) return 0;
  switch (msg) {
    case BKM_INSERTPAGE: return InsertPage(*nb, mp1, mp2);
    case BKM_DELETEPAGE: return DeletePage(*nb, mp1);
    case BKM_SETTABTEXT: return SetTabText(*nb, mp1, mp2);
    case BKM_QUERYTABTEXT: return QueryTabText(*nb, mp1, mp2);
    case BKM_SETPAGEWINDOWHWND: return SetPageWindow(*nb, mp1, mp2);
    case BKM_QUERYPAGEWINDOWHWND: return QueryPageWindow(*nb, mp1);
    case BKM_QUERYPAGEID: return QueryPageId(*nb, mp1, mp2);
    case BKM_QUERYPAGECOUNT: return static_cast<MRESULT>(nb->pages.size());
    case BKM_TURNTOPAGE: return TurnNotebookPage(hwnd, ULONGFROMMP(mp1)) ? TRUE : FALSE;
    case WM_SIZE: LayoutNotebookTop(hwnd); return 0;
    default: return 0;
  }
}

}  // namespace pm
