// SPDX-License-Identifier: GPL-2.0-or-later
// HTTP/1.0 answers: a status line, headers ended by CR LF, an empty line, the body.
#pragma once

#include <string>

/// A complete answer with a text/plain body; the connection closes after it.
std::string HttpResponse(int code, const std::string &body);

/// The reason phrase of a code.
const char *HttpReason(int code);
