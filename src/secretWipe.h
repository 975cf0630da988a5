#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>

// Secrets (the login token, the application key and secret) are overwritten where the agent
// held them as soon as they are no longer needed, so that no later look at the memory finds
// them. A buffer shared between copies is overwritten for all of them: each copy is the secret.

void wipeBytes(void* bytes, std::size_t size);
void wipe(QString& text);
void wipe(QByteArray& bytes);
void wipe(std::wstring& text);
