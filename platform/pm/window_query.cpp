// SPDX-License-Identifier: GPL-2.0-or-later
// The display's read-only view of the window system's state.
#include "platform/pm/window_query.h"

#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

using namespace pm;

namespace {

// Copies window state out of the core table into plain structs and lists for the display to draw.
// A query that takes a window handle looks it up with FindWindow, which records no error, and
// checks the output pointer and, where it matters, the kind; on failure it returns false or an
// empty value and writes nothing. Texts and lists are handed out as copies, so later changes to
// the window do not reach them. SetDisplayMetrics works the other way: it stores the metrics in
// the core, where QueryWindowInfo reads the desktop height.
size_t Utf8Length(const std::string &text) {
  size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

bool QueryWindowInfo(HWND hwnd, WindowInfo *info) {
  Window *w = FindWindow(hwnd);
  if (w == nullptr || info == nullptr) return false;
  info->hwnd = hwnd;
  info->kind = w->kind;
  info->parent = w->parent;
  info->owner = w->owner;
  info->id = w->id;
  info->style = w->style;
  info->x = w->rect.x;
  info->y = w->rect.y;
  info->cx = w->rect.cx;
  info->cy = w->rect.cy;
  Window *parent = FindWindow(w->parent);
  // Turns the upward y into a distance from the top: in a parent 768 high, y 100 and cy 200 give
  // 768 - 300 = 468. A parent that has no window in the table counts as the desktop.
  info->top = w->rect.TopIn(parent != nullptr ? parent->rect.cy : TheCore().desktop_cy);
  info->visible = w->visible;
  info->enabled = w->enabled;
  info->focused = TheCore().focus == hwnd;
  info->mnemonic = MnemonicOf(w->text);
  return true;
}

std::vector<HWND> QueryTopLevelWindows() {
  std::vector<HWND> out;
  // The map is ordered by handle and handles only grow, so this yields creation order without
  // sorting.
  for (const auto &[hwnd, w] : TheCore().windows) {
    if (w->parent == HWND_DESKTOP) out.push_back(hwnd);
  }
  return out;
}

std::vector<HWND> QueryChildren(HWND parent) {
  Window *w = FindWindow(parent);
  if (w == nullptr) return {};
  return w->children;
}

std::string QueryDisplayText(HWND hwnd) {
  Window *w = FindWindow(hwnd);
  if (w == nullptr) return {};
  // A multi-line field keeps its content in mle; SetUpControlText empties its plain text.
  if (w->kind == WindowKind::kMle) return w->mle.text;
  if (w->kind == WindowKind::kEntryField && (w->style & ES_UNREADABLE) != 0) {
    std::string bullets;
    // Counts characters, not bytes: "añb" has four bytes but gives three bullets.
    for (size_t i = Utf8Length(w->text); i > 0; --i) bullets += "\xE2\x80\xA2";  // U+2022
    return bullets;
  }
  return w->text;
}

ULONG QueryCheckState(HWND button) {
  Window *w = FindWindow(button);
  // 0 also stands for a handle without a window.
  return w != nullptr ? w->check : 0;
}

bool QueryList(HWND combo, ListInfo *info) {
  Window *w = FindWindow(combo);
  if (w == nullptr || w->kind != WindowKind::kComboBox || info == nullptr) return false;
  info->items = w->items;
  info->selection = w->selection;
  return true;
}

bool QuerySpin(HWND spin, SpinInfo *info) {
  Window *w = FindWindow(spin);
  if (w == nullptr || w->kind != WindowKind::kSpinButton || info == nullptr) return false;
  info->items = w->items;
  info->index = w->spin_index;
  return true;
}

bool QueryMle(HWND mle, MleInfo *info) {
  Window *w = FindWindow(mle);
  if (w == nullptr || w->kind != WindowKind::kMle || info == nullptr) return false;
  info->text = w->mle.text;
  info->anchor = w->mle.anchor;
  info->cursor = w->mle.cursor;
  info->line_count = MleLineCount(w->mle);
  info->serial = w->mle.serial;
  return true;
}

bool QueryMleChange(HWND mle, MleChange *change) {
  Window *w = FindWindow(mle);
  if (w == nullptr || w->kind != WindowKind::kMle || change == nullptr) return false;
  change->serial = w->mle.serial;
  // With serial 12 and three edits here, a display that stands at 9 can apply them; any other has
  // to call QueryMle.
  change->edits = w->mle.latest;
  change->anchor = w->mle.anchor;
  change->cursor = w->mle.cursor;
  return true;
}

bool QueryNotebook(HWND notebook, NotebookInfo *info) {
  Window *w = FindWindow(notebook);
  if (w == nullptr || w->kind != WindowKind::kNotebook || info == nullptr) return false;
  // The loop below appends, so a struct used for an earlier call must be emptied first.
  info->pages.clear();
  info->buttons.clear();
  for (const NotebookPage &p : w->pages) {
    const Window *page_window = FindWindow(p.window);
    // A page whose window has been destroyed is reported like one that never had a window.
    const HWND window = page_window != nullptr ? p.window : 0;
    info->pages.push_back(NotebookPageInfo{p.id, p.style, p.tab_text, window});
    if (p.id == w->top_page && page_window != nullptr) {
      for (HWND child : page_window->children) {
        Window *c = FindWindow(child);
        // Other children of the page, plain push buttons included, stay out of the list.
        if (c != nullptr && c->kind == WindowKind::kPushButton && (c->style & BS_NOTEBOOKBUTTON) != 0) {
          info->buttons.push_back(child);
        }
      }
    }
  }
  info->top_page = w->top_page;
  info->page_area = NotebookPageArea(*w);
  info->button_area = NotebookButtonArea(*w);
  return true;
}

namespace {

std::string ModuleString(const ResourceModule *module, ULONG id) {
  // Tests the module and its table on every pass, so a frame without resources gets an empty text.
  // An entry with the right id but a null text is passed over and the search goes on.
  for (ULONG i = 0; module != nullptr && module->strings != nullptr && i < module->string_count; ++i) {
    if (module->strings[i].id == id && module->strings[i].text != nullptr) return module->strings[i].text;
  }
  return {};
}

}  // namespace

bool QueryFrame(HWND frame, FrameInfo *info) {
  Window *w = FindWindow(frame);
  if (w == nullptr || w->kind != WindowKind::kFrame || info == nullptr) return false;
  info->frame_flags = w->frame_flags;
  // The bits combine: a hidden minimised frame gives SWP_MINIMIZE and SWP_HIDE together.
  info->state = w->frame_state | (w->visible ? 0 : SWP_HIDE);
  info->icon = w->icon;
  // The frame may still hold the handle of a destroyed client; the display gets 0 then.
  info->client = FindWindow(w->client) != nullptr ? w->client : 0;
  info->active = TheCore().active_frame == frame;
  info->restore = w->restore;
  info->open_count = w->open_count;
  info->open_text = ModuleString(w->resources, kFrameOpenString);
  info->close_text = ModuleString(w->resources, kFrameCloseString);
  info->language = ModuleString(w->resources, kFrameLanguageString);
  info->tray_text = w->tray_text;
  return true;
}

const PointerResource *QueryPointer(HPOINTER pointer) {
  const auto &pointers = TheCore().pointers;
  // Handles count from 1: with three pointers loaded, 1 to 3 are valid, and 0 must be refused
  // before the subtraction below.
  if (pointer == 0 || pointer > pointers.size()) return nullptr;
  return pointers[pointer - 1];
}

bool QueryHelp(HWND help, HelpInfo *info) {
  Window *w = FindWindow(help);
  if (w == nullptr || w->help == nullptr || info == nullptr) return false;
  info->window_title = w->help->window_title;
  info->library = w->help->library;
  info->frame = w->help->frame;
  info->shown_panel = w->help->shown_panel;
  // Clears the panel of an earlier call, which would otherwise remain when the shown panel is not
  // found.
  info->panel = HelpPanelInfo{};
  if (const HelpPanel *p = FindHelpPanel(w->help->document, w->help->shown_panel)) {
    info->panel = HelpPanelInfo{p->id, p->title, p->paragraphs};
  }
  return true;
}

void SetDisplayMetrics(LONG average_char_width, LONG char_height, LONG desktop_cx, LONG desktop_cy) {
  Core &core = TheCore();
  // Each value is taken on its own: 0 or less keeps the one in force.
  if (average_char_width > 0) core.average_char_width = average_char_width;
  if (char_height > 0) core.char_height = char_height;
  if (desktop_cx > 0) core.desktop_cx = desktop_cx;
  if (desktop_cy > 0) core.desktop_cy = desktop_cy;
}
