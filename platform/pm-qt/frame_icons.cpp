// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm-qt/frame_icons.h"

#include <utility>

#include <QPixmap>

namespace kivro_qt {

std::vector<QImage> DecodeRenderings(const PointerResource &pointer) {
  std::vector<QImage> images;
  auto decode = [&images](const unsigned char *png, ULONG size) {
    QImage image;
    if (png == nullptr || !image.loadFromData(png, static_cast<int>(size), "PNG")) return;
    // The form the window's icon property carries: the window system's
    // copy of the icon then takes the pixels as they are.
    images.push_back(image.convertToFormat(QImage::Format_ARGB32));
  };
  if (pointer.images == nullptr || pointer.image_count == 0) {
    decode(pointer.png32, pointer.png32_size);
  }
  for (ULONG i = 0; pointer.images != nullptr && i < pointer.image_count; ++i) {
    decode(pointer.images[i].png, pointer.images[i].png_size);
  }
  return images;
}

void FrameIcons::Decode(void *entry) {
  auto *e = static_cast<Entry *>(entry);
  e->images = DecodeRenderings(*e->pointer);
  e->decoded = true;
}

void FrameIcons::Finish(Entry &entry) {
  JoinThread(&entry.decoding);
  // No thread to be had: the icon is decoded when it is asked for.
  if (!entry.decoded) Decode(&entry);
}

void FrameIcons::Clear() {
  for (auto &[pointer, entry] : entries_) JoinThread(&entry.decoding);
  entries_.clear();
}

void FrameIcons::Prepare(const PointerResource *pointer) {
  if (pointer == nullptr || entries_.count(pointer) != 0) return;
  Entry &entry = entries_[pointer];
  entry.pointer = pointer;
  ThreadRequest request;
  request.name = "icons";
  request.proc = Decode;
  request.arg = &entry;
  request.joinable = true;
  StartThread(request, &entry.decoding);
}

QIcon FrameIcons::Icon(const PointerResource *pointer) {
  if (pointer == nullptr) return QIcon();
  Prepare(pointer);
  Entry &entry = entries_[pointer];
  if (!entry.made) {
    Finish(entry);
    for (QImage &image : entry.images) {
      entry.icon.addPixmap(QPixmap::fromImage(std::move(image), Qt::NoFormatConversion));
    }
    entry.images.clear();
    entry.made = true;
  }
  return entry.icon;
}

}  // namespace kivro_qt
