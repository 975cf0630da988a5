#pragma once

#include <QString>
#include <QThread>

// Reads standard input line by line on a thread of its own, since no portable way exists to
// wait for console input inside the event loop.
class StdinReader final : public QThread
{
    Q_OBJECT
public:
    StdinReader() = default;

signals:
    void lineRead(const QString& line);
    void endOfInput();

protected:
    void run() override;

private:
    Q_DISABLE_COPY(StdinReader)
};
