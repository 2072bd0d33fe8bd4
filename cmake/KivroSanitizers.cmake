# SPDX-License-Identifier: GPL-2.0-or-later
# KIVRO_SANITIZE=address builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# KIVRO_SANITIZE=thread with ThreadSanitizer. Applied to every target of the tree.
if(KIVRO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(KIVRO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KIVRO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KIVRO_SANITIZE must be empty, address or thread")
endif()
