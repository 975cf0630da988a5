#pragma once

#include <QString>

// Says something the user must act on, in the agent's own words: one line "kuvagent: TEXT" on
// standard error and the same text as an error line of the log. sourceFile and line are the
// caller's (fileNameOf(__FILE__), __LINE__). The text must hold no secret.
void tellUser(const char* sourceFile, int line, const QString& text);
