#pragma once

#include <QDir>
#include <QJsonObject>

class OutputPrinter;

// Saves the camera preview's "imageBase64Str" pictures as numbered PNG files in one folder.
// A picture that is not Base64 of a PNG is not saved and is named in the output instead; after
// maxSaved pictures the rest are not saved either, so a flood cannot fill the disk.
class ImageSaver final
{
public:
    static constexpr int maxSaved = 2000;

    ImageSaver(const QString& folder, OutputPrinter& printer);

    // Creates the folder; false with the reason in error when that fails.
    bool prepare(QString* error);
    // Saves the picture when msg is an "imageBase64Str" message.
    void onMessage(const QJsonObject& msg);

private:
    QDir folder;
    OutputPrinter& printer;
    int saved = 0;
    int received = 0;
    bool limitReported = false;
};
