#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

// Paths and names are bytes as the file system gives them on Linux, decoded
// for the widgets the way its names are; on Windows the program keeps every
// text in UTF-8 (see platform/win32/widepath.h).
inline QString fromBytes(const std::string& bytes)
{
#ifdef _WIN32
    return QString::fromStdString(bytes);
#else
    return QFile::decodeName(QByteArray::fromStdString(bytes));
#endif
}

inline std::string toBytes(const QString& text)
{
#ifdef _WIN32
    return text.toStdString();
#else
    return QFile::encodeName(text).toStdString();
#endif
}
