// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace brisklet {

// File names are bytes. Bytes that are not UTF-8 (an old home folder's Latin-1 name, say)
// become the lone surrogates U+DC80 to U+DCFF and turn back into the same bytes, so such a
// path is used byte for byte and never decoded into the name of another folder.
QString pathFromLocal(const QByteArray& bytes);
QByteArray localPath(const QString& path);

} // namespace brisklet
