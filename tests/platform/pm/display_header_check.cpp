// SPDX-License-Identifier: GPL-2.0-or-later
// The display module interface must compile without the C++ library's strings,
// containers or owners: what it declares crosses between two C++ libraries.
// display.h comes first, so that nothing else brings them in.
#include "platform/pm/display.h"

#if defined(_GLIBCXX_STRING) || defined(_GLIBCXX_VECTOR) || defined(_GLIBCXX_MEMORY) || \
    defined(_GLIBCXX_FUNCTIONAL) || defined(_GLIBCXX_STRING_VIEW) || defined(_GLIBCXX_MAP)
#error "platform/pm/display.h includes a C++ library string, container or owner"
#endif
