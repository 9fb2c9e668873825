// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/ListLimit.h"

namespace brisklet {

class Drive;

inline const QString kBouquetCacheFolder = QStringLiteral("c:\\tavrel");
inline const QString kBouquetCacheFile = QStringLiteral("c:\\tavrel\\chanlist.txt");

struct BouquetCacheLines {
    QStringList items;    // at most kMaxListItems
    qsizetype leftOut = 0; // lines after those
};

// The file's lines as list items: a line ends at CR or at CR LF, a lone LF stays in the
// item, a last line without terminator counts, empty lines are empty items.
BouquetCacheLines parseBouquetCache(const QByteArray& bytes);

// One item a line, each followed by CR LF; zero bytes for no items.
QByteArray formatBouquetCache(const QStringList& items);

struct BouquetCacheLoad {
    QStringList items;     // the items read, in file order, at most kMaxListItems
    bool complete = true;  // false when the file exists but could not be read whole
    qsizetype leftOut = 0; // lines past kMaxListItems, not read into the list
};

// The bouquet list kept between runs in "c:\tavrel\chanlist.txt".
class BouquetCache {
public:
    explicit BouquetCache(const Drive& drive) : drive_(drive) {}

    // A missing file, or a folder at its path, is an empty, complete list; a link, pipe or
    // device there, or a file over 1 MiB, is one that cannot be read. Never throws.
    BouquetCacheLoad load() const;

    // Writes the new file (mode 0600) beside the old one and replaces it at once, so a failed
    // save leaves the previous file whole. Creates the folder when missing. Throws Failure,
    // naming the file's local path. Writes the leading items that fit in the 1 MiB the next
    // start reads, and returns how many after them were left out.
    qsizetype save(const QStringList& items) const;

private:
    const Drive& drive_;
};

} // namespace brisklet
