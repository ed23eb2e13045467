#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

// Paths and names are bytes as the file system gives them; the widgets show
// them decoded the way the file system's names are.
inline QString fromBytes(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

inline std::string toBytes(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}
