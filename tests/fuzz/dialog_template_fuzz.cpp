// SPDX-License-Identifier: GPL-2.0-or-later
// The conversion of dialog templates: a template built from the fuzzed
// bytes is either refused with a message that names it, or converted into a
// layout whose controls follow the template item by item: kinds, groups, tab
// order and pixel edges rounded half away from zero.
//
// Input: two bytes of font metrics, then one record of 16 bytes per item:
// class, text, id (2), style (4), x, y, cx, cy (2 each); the texts are taken
// from the bytes behind the records.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pm/dialog_template.h"
#include "platform/pm/window_table.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr PCSZ kClasses[] = {WC_FRAME,    WC_STATIC, WC_BUTTON, WC_ENTRYFIELD, WC_COMBOBOX, WC_SPINBUTTON, WC_MLE,
                             WC_NOTEBOOK, "#4",      "",        "#1 ",         "#10x"};
constexpr std::size_t kRecord = 16;
constexpr std::size_t kMaxItems = 64;

template <typename T>
T Read(const std::uint8_t *p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// units * scale / divisor, rounded half away from zero, in integers.
LONG Pixels(LONG units, LONG scale, LONG divisor) {
  const std::int64_t v = static_cast<std::int64_t>(units) * scale;
  const std::int64_t magnitude = ((v < 0 ? -v : v) * 2 + divisor) / (2 * divisor);
  return static_cast<LONG>(v < 0 ? -magnitude : magnitude);
}

// A size is the distance between its two converted edges.
LONG Size(LONG pos, LONG size, LONG scale, LONG divisor) {
  return Pixels(pos + size, scale, divisor) - Pixels(pos, scale, divisor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  const pm::FontMetrics metrics{1 + data[0] % 64, 1 + data[1] % 128};
  const std::size_t count = std::min((size - 2) / kRecord, kMaxItems);
  const std::uint8_t *tail = data + 2 + count * kRecord;
  const std::size_t tail_size = size - 2 - count * kRecord;

  std::vector<std::string> texts(count);
  std::vector<DialogItem> items(count);
  std::size_t taken = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t *r = data + 2 + i * kRecord;
    DialogItem &item = items[i];
    const std::size_t kinds = sizeof kClasses / sizeof kClasses[0];
    item.window_class = r[0] % (kinds + 1) == kinds ? nullptr : kClasses[r[0] % (kinds + 1)];
    const std::size_t length = r[1] & 0x3F;
    if ((r[1] & 0x40) != 0) {
      const std::size_t n = std::min(length, tail_size - std::min(taken, tail_size));
      texts[i].assign(reinterpret_cast<const char *>(tail + std::min(taken, tail_size)), n);
      taken += n;
      item.text = texts[i].c_str();
    } else {
      item.text = nullptr;
    }
    item.id = Read<USHORT>(r + 2);
    item.style = Read<ULONG>(r + 4);
    item.x = Read<SHORT>(r + 8);
    item.y = Read<SHORT>(r + 10);
    item.cx = Read<SHORT>(r + 12);
    item.cy = Read<SHORT>(r + 14);
  }
  const DialogTemplate dialog{static_cast<USHORT>(size), 850, count == 0 ? nullptr : items.data(),
                              static_cast<USHORT>(count)};

  pm::DialogLayout layout;
  std::string error;
  if (!pm::BuildDialogLayout(dialog, metrics, &layout, &error)) {
    if (error.rfind("dialog template " + std::to_string(dialog.id), 0) != 0)
      fuzz::Fail("a refusal that does not name the template: %s", error.c_str());
    return 0;
  }
  if (count == 0 || std::strcmp(items[0].window_class, WC_FRAME) != 0) fuzz::Fail("a template without a frame");
  if (layout.controls.size() != count - 1) fuzz::Fail("%zu controls of %zu items", layout.controls.size(), count);
  if (layout.rect.cx != Size(items[0].x, items[0].cx, metrics.average_char_width, 4) ||
      layout.rect.cy != Size(items[0].y, items[0].cy, metrics.char_height, 8))
    fuzz::Fail("the dialog's size is not converted");
  int group = 0;
  int tab = 0;
  for (std::size_t i = 1; i < count; ++i) {
    const DialogItem &item = items[i];
    const pm::ControlLayout &c = layout.controls[i - 1];
    WindowKind kind;
    if (!pm::KindOfPublicClass(item.window_class, item.style, &kind) || kind != c.kind)
      fuzz::Fail("item %zu: the kind does not follow the class", i);
    if (c.id != item.id || c.style != item.style || c.text != (item.text != nullptr ? item.text : ""))
      fuzz::Fail("item %zu: id, style or text changed", i);
    if (c.rect.x != Pixels(item.x, metrics.average_char_width, 4) ||
        c.rect.y != Pixels(item.y, metrics.char_height, 8) ||
        c.rect.cx != Size(item.x, item.cx, metrics.average_char_width, 4) ||
        c.rect.cy != Size(item.y, item.cy, metrics.char_height, 8))
      fuzz::Fail("item %zu: a position is not rounded half away from zero", i);
    if (c.rect.cx < 0 || c.rect.cy < 0) fuzz::Fail("item %zu: a negative size", i);
    if (c.top != layout.rect.cy - (c.rect.y + c.rect.cy)) fuzz::Fail("item %zu: the distance from the top", i);
    if ((item.style & WS_GROUP) != 0 && i > 1) ++group;
    if (c.group != group) fuzz::Fail("item %zu: group %d, expected %d", i, c.group, group);
    const int expected_tab = (item.style & WS_TABSTOP) != 0 ? tab++ : -1;
    if (c.tab_index != expected_tab) fuzz::Fail("item %zu: tab index %d, expected %d", i, c.tab_index, expected_tab);
  }
  return 0;
}
