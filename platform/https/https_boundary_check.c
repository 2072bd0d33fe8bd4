// SPDX-License-Identifier: GPL-2.0-or-later
/* The module's boundary is plain C: this file compiles its header as C, so a
 * C++ type slipping into it breaks the build. */
#include "platform/https/https_module.h"

const struct KivroHttpsModule *kivro_https_boundary_check(void);
const struct KivroHttpsModule *kivro_https_boundary_check(void) { return 0; }
