// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <exception>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace brisklet::test {

// The unprivileged account "nobody", for what root may do but a normal user may not.
inline const passwd& nobodyAccount()
{
    const passwd* account = ::getpwnam("nobody");
    if (!account)
        throw std::runtime_error("no account named nobody");
    return *account;
}

// Gives a folder and everything below it (links themselves, never their targets) to nobody.
inline void giveToNobody(const QString& folder)
{
    const passwd& nobody = nobodyAccount();
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    QStringList paths{folder};
    while (entries.hasNext())
        paths.append(entries.next());
    for (const QString& path : paths)
        if (::lchown(QFile::encodeName(path).constData(), nobody.pw_uid, nobody.pw_gid) != 0)
            throw std::runtime_error("cannot give " + path.toStdString() + " to nobody");
}

// While alive, a process running as root acts as nobody, as a normal user's program would;
// otherwise it changes nothing.
class ActingAsNobodyWhenRoot {
public:
    ActingAsNobodyWhenRoot()
    {
        if (::geteuid() != 0)
            return;
        const passwd& nobody = nobodyAccount();
        if (::setegid(nobody.pw_gid) != 0 || ::seteuid(nobody.pw_uid) != 0)
            throw std::runtime_error("cannot act as nobody");
        dropped_ = true;
    }
    ~ActingAsNobodyWhenRoot()
    {
        if (dropped_ && (::seteuid(0) != 0 || ::setegid(0) != 0))
            std::terminate();
    }
    ActingAsNobodyWhenRoot(const ActingAsNobodyWhenRoot&) = delete;
    ActingAsNobodyWhenRoot& operator=(const ActingAsNobodyWhenRoot&) = delete;

private:
    bool dropped_ = false;
};

} // namespace brisklet::test
