// SPDX-License-Identifier: GPL-2.0-or-later
// The pointer drawings: their PNG renderings in the tree and the copies
// embedded in the resource records.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "resources/program_resources.h"
#include "resources/resource_ids.h"
#include "tests/resources/resource_lookup.h"
#include "tests/support/test_files.h"

namespace {

// Reads the drawings from the icon directory, checks the PNG headers for a square of the expected
// size, and then compares the files byte for byte with the copies in the resource records.
// IsSquarePng does the header check for files and embedded copies alike, with BigEndian32 reading
// the numbers. Only the header is looked at, so the image data itself is covered by the byte
// comparison, not by the size check.
unsigned long BigEndian32(const unsigned char *p) {
  // The bytes are widened before the shift, since a first byte of 0x80 or more would not fit an
  // int when shifted by 24. Example: 00 00 01 00 gives 256.
  return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
         (static_cast<unsigned long>(p[2]) << 8) | p[3];
}

// Checks the PNG signature and that the first chunk is IHDR of size x size.
::testing::AssertionResult IsSquarePng(const std::string &bytes, unsigned long size) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 33 bytes are the signature (8) and a whole IHDR chunk: length (4), type (4), data (13) and
  // checksum (4). The reads below end at byte 23, so this check keeps them within the data.
  if (bytes.size() < 33) return ::testing::AssertionFailure() << "only " << bytes.size() << " bytes";
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  if (std::memcmp(p, kSignature, 8) != 0) return ::testing::AssertionFailure() << "no PNG signature";
  if (BigEndian32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0)
    return ::testing::AssertionFailure() << "first chunk is not IHDR";
  // The chunk's data starts at byte 16, after signature, length and type; width comes first, then
  // height.
  const unsigned long width = BigEndian32(p + 16);
  const unsigned long height = BigEndian32(p + 20);
  if (width != size || height != size)
    return ::testing::AssertionFailure() << width << "x" << height << " instead of " << size;
  return ::testing::AssertionSuccess();
}

TEST(Icons, pointer_renderings_are_32_by_32_pngs) {
  for (const char *name : {"kivro-notset-32.png", "kivro-active-32.png"}) {
    const std::string bytes = ReadFile(std::string(KIVRO_ICON_DIR) + "/" + name);
    EXPECT_TRUE(IsSquarePng(bytes, 32)) << name;
  }
}

TEST(Icons, desktop_theme_renderings_have_their_folder_size) {
  for (unsigned long size : {16ul, 22ul, 24ul, 32ul, 48ul, 64ul, 128ul, 256ul}) {
    const std::string folder =
        std::string(KIVRO_ICON_DIR) + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/";
    for (const char *name : {"kivro.png", "kivro-notset.png", "kivro-active.png"})
      EXPECT_TRUE(IsSquarePng(ReadFile(folder + name), size)) << folder << name;
  }
  EXPECT_NE(ReadFile(std::string(KIVRO_ICON_DIR) + "/hicolor/scalable/apps/kivro.svg").find("<svg"), std::string::npos);
}

// The records must carry the files as they are now, not an older build's.
TEST(Icons, records_embed_the_current_drawings_and_renderings) {
  struct PointerCase {
    USHORT id;
    const char *base;
  };
  const PointerCase cases[] = {{kNotSetIcon, "kivro-notset"}, {kActiveIcon, "kivro-active"}};
  const ResourceModule &m = *ProgramResources();
  // An exact count, so a pointer added to the program file has to be given a case here too.
  ASSERT_EQ(m.pointer_count, 2u);
  for (const PointerCase &c : cases) {
    SCOPED_TRACE(c.base);
    const PointerResource *pointer = resource_test::FindPointer(m, c.id);
    ASSERT_NE(pointer, nullptr);
    const std::string svg = ReadFile(std::string(KIVRO_ICON_DIR) + "/" + c.base + ".svg");
    const std::string png = ReadFile(std::string(KIVRO_ICON_DIR) + "/" + c.base + "-32.png");
    // Must come before the next line, as a std::string cannot be made from a null pointer.
    ASSERT_NE(pointer->svg, nullptr);
    EXPECT_EQ(std::string(pointer->svg), svg);
    // Built with its length because PNG data holds zero bytes, at which a plain C string would
    // end.
    const std::string embedded(reinterpret_cast<const char *>(pointer->png32), pointer->png32_size);
    EXPECT_EQ(embedded, png);
    EXPECT_TRUE(IsSquarePng(embedded, 32));
    // A rendering in every size the program installs, as installed.
    const unsigned long sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
    // Fatal, because the loop runs to image_count and uses the same index into sizes.
    ASSERT_EQ(pointer->image_count, std::size(sizes));
    for (ULONG i = 0; i < pointer->image_count; ++i) {
      const PointerImage &image = pointer->images[i];
      SCOPED_TRACE(image.size);
      // The order counts as well as the set: image i must have size i of the list, so the smallest
      // comes first.
      EXPECT_EQ(image.size, sizes[i]);
      const std::string bytes(reinterpret_cast<const char *>(image.png), image.png_size);
      EXPECT_TRUE(IsSquarePng(bytes, image.size));
      // The path is built from the record's own size; for size 16 it goes to the folder
      // hicolor/16x16/apps.
      EXPECT_EQ(bytes, ReadFile(std::string(KIVRO_ICON_DIR) + "/hicolor/" + std::to_string(image.size) + "x" +
                                std::to_string(image.size) + "/apps/" + c.base + ".png"));
    }
  }
  const ResourceModule *german = resource_test::GermanModule();
  ASSERT_NE(german, nullptr);
  const PointerResource *frame_icon = resource_test::FindPointer(*german, kFrameId);
  ASSERT_NE(frame_icon, nullptr);
  // The program file's two pointers were both compared with their files above, so matching this
  // one ties the German copy to the current drawing as well.
  const PointerResource *program_icon = resource_test::FindPointer(m, kFrameId);
  ASSERT_NE(program_icon, nullptr);
  EXPECT_EQ(frame_icon->png32_size, program_icon->png32_size);
  EXPECT_EQ(std::memcmp(frame_icon->png32, program_icon->png32, frame_icon->png32_size), 0);
  ASSERT_NE(frame_icon->images, nullptr);
  EXPECT_EQ(frame_icon->image_count, program_icon->image_count);
}

}  // namespace
