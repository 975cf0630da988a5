#include "secretWipe.h"

void wipeBytes(void* bytes, std::size_t size)
{
    // Through a volatile pointer, so that the stores are not dropped as dead before a free.
    volatile unsigned char* byte = static_cast<volatile unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i) {
        byte[i] = 0;
    }
}

void wipe(QString& text)
{
    const QString::Data* data = text.data_ptr();
    // Literals are read-only and raw data belongs to another owner (its alloc is 0).
    if (!data->ref.isStatic() && data->alloc != 0) {
        wipeBytes(const_cast<QChar*>(text.constData()),
                  static_cast<std::size_t>(text.size()) * sizeof(QChar));
    }
    text.clear();
}

void wipe(QByteArray& bytes)
{
    const QByteArrayData* data = bytes.data_ptr();
    if (!data->ref.isStatic() && data->alloc != 0) {
        wipeBytes(const_cast<char*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    }
    bytes.clear();
}

void wipe(std::wstring& text)
{
    wipeBytes(&text[0], text.size() * sizeof(wchar_t));
    text.clear();
}
