#pragma once

#include <QByteArray>

// The controller's login token must never be shown or logged. Works on the text itself, in one
// pass and in time linear in its size, so that a huge or hostile message costs no more than
// reading it.
//
// Returns the UTF-8 JSON text with the value of every member whose key reads "token" (in any
// letter case, escaped or not, at any depth, in every duplicate) replaced by "***", and every
// other byte as it was. A text that is not well-formed JSON cannot be masked reliably: when it
// might hold a token it gives a placeholder that tells only its size; otherwise it is returned
// as it is.
QByteArray maskedTokens(const QByteArray& utf8);
