// SPDX-License-Identifier: GPL-2.0-or-later
/* The module's boundary is plain C: this file compiles its header as C, so a
 * C++ type slipping into it breaks the build. */
#include "platform/secrets/secret_service_module.h"

const struct KivroSecretServiceModule *kivro_secret_service_boundary_check(void);
const struct KivroSecretServiceModule *kivro_secret_service_boundary_check(void) { return 0; }
