// SPDX-License-Identifier: GPL-2.0-or-later
// The frames' icons, read from the pointers' PNG renderings.
//
// Decoding all eight renderings of an icon takes some milliseconds, so it
// starts on a thread of its own the moment a frame names its pointer, and
// runs while the rest of the window is built; the icon is taken when the
// frame is about to be shown. Each pointer is decoded once and its icon kept
// for the display's life: a frame flips between two icons for years.
//
// Thread rules: Prepare and Icon run on the UI thread; only the decoding of
// QImages runs on the decoding threads.
#pragma once

#include <unordered_map>
#include <vector>

#include <QIcon>
#include <QImage>

#include "platform/base/thread.h"
#include "platform/pm/resource_types.h"

namespace kivro_qt {

class FrameIcons {
 public:
  FrameIcons() = default;
  FrameIcons(const FrameIcons &) = delete;
  FrameIcons &operator=(const FrameIcons &) = delete;
  ~FrameIcons() { Clear(); }

  /// Lets every icon go, once the decodings still running have ended.
  void Clear();

  /// Starts decoding the pointer's renderings, unless that has begun
  /// already; null does nothing.
  void Prepare(const PointerResource *pointer);

  /// The pointer's icon with every rendering it has, waiting for its
  /// decoding if that still runs. A null pointer, or one whose renderings
  /// all fail to decode, gives a null icon.
  QIcon Icon(const PointerResource *pointer);

 private:
  // One pointer's icon. The decoding thread writes images alone until it is
  // joined; the entry does not move meanwhile (the map's nodes stay put).
  struct Entry {
    const PointerResource *pointer = nullptr;
    JoinableThread decoding;     // running until joined
    bool decoded = false;        // images holds the renderings (read once joined)
    std::vector<QImage> images;  // taken into icon when it is made
    bool made = false;           // icon holds the renderings
    QIcon icon;
  };
  static void Decode(void *entry);
  /// Waits for the entry's decoding, or decodes here when no thread ran.
  static void Finish(Entry &entry);
  std::unordered_map<const PointerResource *, Entry> entries_;
};

/// The renderings of a pointer in the order it lists them (its PNG of 32x32
/// alone where it has no list), each decoded as PNG; those that fail to
/// decode are left out. Safe on any thread.
std::vector<QImage> DecodeRenderings(const PointerResource &pointer);

}  // namespace kivro_qt
