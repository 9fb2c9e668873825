// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace brisklet {

// String values addressed by their full path, e.g. "HKEY_LOCAL_MACHINE\SOFTWARE\Tavrel\IP".
// A path ending in "\" names the key's default value.
class Registry {
public:
    virtual ~Registry() = default;
    // Throws Failure when the key or the value does not exist or cannot be read.
    QString read(const QString& valuePath) const;
    // Nothing when the value does not exist; throws Failure when it exists but cannot be read.
    virtual std::optional<QString> readIfPresent(const QString& valuePath) const = 0;
    // Creates missing keys; replaces the value atomically. Throws Failure when refused.
    virtual void write(const QString& valuePath, const QString& value) = 0;
    // The place a value is read from, for messages.
    virtual QString locationOf(const QString& valuePath) const = 0;
};

// Each value is a file below the user's own store folder: the path's backslashes become
// folders, a key's default value is the file "@" in the key's folder. UTF-8 text, no newline
// added; read as UTF-8 when valid, else Latin-1. Folders 0700, files 0600, regular files only.
// A value missing there is read from the same place below the presets folder, which is
// never written; a preset that another account may change is refused.
class FileRegistry final : public Registry {
public:
    static QString presetsRoot() { return QStringLiteral("/etc/brisklet/registry"); }

    // No presets when `presetsFolder` is empty.
    explicit FileRegistry(QString storeFolder, QString presetsFolder = {});
    std::optional<QString> readIfPresent(const QString& valuePath) const override;
    void write(const QString& valuePath, const QString& value) override;
    QString locationOf(const QString& valuePath) const override;

    // Where a value lives in the user's own store.
    QString filePath(const QString& valuePath) const;
    // True when anything stands at the value's place in the user's own store (presets aside).
    bool hasOwnEntry(const QString& valuePath) const;
    const QString& storeFolder() const { return root_; }

private:
    QString root_;
    QString presets_;
};

// The folders and file name below a store folder that hold a value.
QStringList registryFileParts(const QString& valuePath);

// The value's name: the last part of its path, or the key's name for a default value.
QString registryValueName(const QString& valuePath);

} // namespace brisklet
