#include "stdinReader.h"

#include <QByteArray>

#include <cstdio>

void StdinReader::run()
{
    QByteArray line;
    char chunk[4096];
    // A line longer than the chunk arrives in pieces; only its line end completes it.
    while (std::fgets(chunk, sizeof chunk, stdin) != nullptr) {
        line += chunk;
        if (line.endsWith('\n')) {
            emit lineRead(QString::fromUtf8(line).trimmed());
            line.clear();
        }
    }
    if (!line.isEmpty()) {
        emit lineRead(QString::fromUtf8(line).trimmed());
    }
    emit endOfInput();
}
