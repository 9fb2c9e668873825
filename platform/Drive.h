#pragma once

#include <QString>

namespace brisklet {

// Drive C of the program's world: "c:\tavrel\chanlist.txt" lives at <root>/tavrel/chanlist.txt.
class Drive {
public:
    static QString defaultRoot() { return QStringLiteral("/var/lib/brisklet/drive_c"); }

    explicit Drive(QString rootFolder) : root_(std::move(rootFolder)) {}

    // Maps an absolute drive-C path ("c:\..." in either letter case) to a local path.
    QString localPath(const QString& drivePath) const;

private:
    QString root_;
};

} // namespace brisklet
