// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace brisklet {

// Drive C of the program's world: "c:\tavrel\chanlist.txt" lives at <root>/tavrel/chanlist.txt.
class Drive {
public:
    explicit Drive(QString rootFolder) : root_(std::move(rootFolder)) {}

    // Maps an absolute drive-C path ("c:\..." in either letter case) to a local path.
    QString localPath(const QString& drivePath) const;
    // The same place as the folders and file name below the root.
    QStringList pathParts(const QString& drivePath) const;
    const QString& rootFolder() const { return root_; }

private:
    QString root_;
};

} // namespace brisklet
