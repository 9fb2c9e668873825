// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>

// Readable failure messages: gtest would otherwise print QString as raw bytes.
// Control characters are shown escaped, so a CR or LF in an item is visible.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"';
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            *out << "\\n";
        else if (c == QLatin1Char('\r'))
            *out << "\\r";
        else if (c == QLatin1Char('"'))
            *out << "\\\"";
        else
            *out << QString(c).toStdString();
    }
    *out << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            *out << ", ";
        PrintTo(list[i], out);
    }
    *out << '}';
}

inline void PrintTo(const std::optional<QString>& text, std::ostream* out)
{
    if (text)
        PrintTo(*text, out);
    else
        *out << "(nothing)";
}
