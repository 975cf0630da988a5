#include "imageSaver.h"

#include "outputPrinter.h"

#include <QFile>
#include <QImage>

ImageSaver::ImageSaver(const QString& folder, OutputPrinter& printer) : folder(folder), printer(printer) {}

bool ImageSaver::prepare(QString* error)
{
    if (!folder.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("cannot create the folder %1").arg(folder.path());
        return false;
    }
    return true;
}

void ImageSaver::onMessage(const QJsonObject& msg)
{
    if (msg.value(QStringLiteral("type")).toString() != QLatin1String("imageBase64Str")) {
        return;
    }
    ++received;
    if (saved == maxSaved) {
        if (!limitReported) {
            limitReported = true;
            printer.printEvent(
                QStringLiteral("imageNotSaved"),
                {{QStringLiteral("image"), received},
                 {QStringLiteral("reason"), QStringLiteral("%1 pictures saved; no more are").arg(maxSaved)}});
        }
        return;
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        msg.value(QStringLiteral("data")).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The file keeps the agent's own bytes; decoding them only proves they are a PNG picture.
    QImage picture;
    if (!decoded || !picture.loadFromData(*decoded, "PNG")) {
        printer.printEvent(QStringLiteral("imageNotSaved"),
                           {{QStringLiteral("image"), received},
                            {QStringLiteral("reason"), QStringLiteral("not a PNG picture in Base64")}});
        return;
    }
    const QString path =
        folder.filePath(QStringLiteral("image-%1.png").arg(saved + 1, 4, 10, QLatin1Char('0')));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(*decoded) != (*decoded).size()) {
        printer.printEvent(QStringLiteral("imageNotSaved"), {{QStringLiteral("image"), received},
                                                             {QStringLiteral("reason"), file.errorString()}});
        return;
    }
    ++saved;
}
