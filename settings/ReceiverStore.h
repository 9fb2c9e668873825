// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "settings/ConnectionSettings.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace brisklet {

// A receiver the user saved: a name, the connection values of the main window, and what the
// program learnt or the user typed about waking it.
struct SavedReceiver {
    QString name;
    ConnectionSettings connection;
    QString mac;         // "00:1A:2B:3C:4D:5E", empty when not known
    QString wakeAddress; // where its wake-up packets go; empty: found from its address
    std::optional<std::uint16_t> wakePort; // none: the usual port 9
};

// Why a name cannot be a receiver's (it names a folder): nothing when it can.
// 1 to 64 characters, no '/', NUL or control character, not "." or "..".
std::optional<QString> receiverNameProblem(const QString& name);

// The saved receivers, one folder each below the user's store, one file per value ("IP",
// "port", "auth", "user", "pass", "mac", "wake-address", "wake-port"), with the store's rules:
// folders 0700, files 0600, only regular files read, nothing followed or waited on, every file
// replaced atomically; text as UTF-8, read back as UTF-8 when valid, else Latin-1.
// Every operation throws Failure naming the receiver and what went wrong.
class ReceiverStore {
public:
    explicit ReceiverStore(QString folder) : folder_(std::move(folder)) {}
    // $XDG_CONFIG_HOME/brisklet/receivers
    static QString folderIn(const QString& configHome) { return configHome + QStringLiteral("/brisklet/receivers"); }

    // Their names, in the order a person sorts them; folders with names no receiver may have
    // are left out.
    QStringList names() const;
    // A missing value is its default (empty; "0" for auth); a value that cannot be read is a
    // failure, as is a MAC address or port that is no such thing.
    SavedReceiver load(const QString& name) const;
    // A new receiver; refused when the name is taken or invalid. Nothing is written for an
    // invalid value.
    void add(const SavedReceiver& receiver);
    // Rewrites every value of a receiver that exists.
    void replace(const SavedReceiver& receiver);
    // The MAC address alone, as learnt from the box (the caller has checked it).
    void saveMac(const QString& name, const QString& mac);
    void rename(const QString& from, const QString& to);
    void remove(const QString& name);

    const QString& folder() const { return folder_; }

private:
    void write(const SavedReceiver& receiver);
    void checkName(const QString& name) const;
    bool exists(const QString& name) const;

    QString folder_;
};

} // namespace brisklet
