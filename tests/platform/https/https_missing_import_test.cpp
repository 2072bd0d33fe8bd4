// SPDX-License-Identifier: GPL-2.0-or-later
// The module is loaded lazily, but binds its own imports at load: a module
// whose import no library provides fails to load with the loader's words,
// never at its first call. This program has the stand-in of
// missing_import_module.c beside it as kivro-https.so.
#include <gtest/gtest.h>

#include <string>

#include "platform/https/https_client.h"

namespace {

TEST(HttpsMissingImport, a_module_with_a_missing_import_fails_to_load_and_says_why) {
  char why[256] = "";
  EXPECT_FALSE(LoadHttpsModule(why, sizeof why));
  EXPECT_FALSE(HttpsModuleLoaded());
  const std::string said = why;
  EXPECT_NE(said.find("cannot load the module kivro-https.so"), std::string::npos) << said;
  EXPECT_NE(said.find("kivro_function_no_library_has"), std::string::npos) << said;

  // A GET reports the same, and loads again rather than keeping a half-loaded module.
  char body[16];
  KivroHttpsAnswer answer{};
  answer.body = body;
  answer.body_size = sizeof body;
  KivroHttpsRequest request{};
  request.url = "https://127.0.0.1/";
  request.user_agent = "kivro-test";
  EXPECT_EQ(HttpsGet(request, &answer), kHttpsNoModule);
  EXPECT_EQ(std::string(answer.detail), said);
  EXPECT_FALSE(HttpsModuleLoaded());
}

}  // namespace
