#pragma once

#include <QString>

namespace brisklet {

// String values addressed by their full path, e.g. "HKEY_LOCAL_MACHINE\SOFTWARE\Tavrel\IP".
// A path ending in "\" names the key's default value.
class Registry {
public:
    virtual ~Registry() = default;
    // Throws Failure when the key or the value does not exist or cannot be read.
    virtual QString read(const QString& valuePath) const = 0;
    // Creates missing keys; replaces the value atomically. Throws Failure when refused.
    virtual void write(const QString& valuePath, const QString& value) = 0;
};

// Each value is a file below a root folder: the path's backslashes become folders,
// a key's default value is the file "@" in the key's folder. UTF-8, no newline added.
class FileRegistry final : public Registry {
public:
    static QString defaultRoot() { return QStringLiteral("/var/lib/brisklet/registry"); }

    explicit FileRegistry(QString rootFolder);
    QString read(const QString& valuePath) const override;
    void write(const QString& valuePath, const QString& value) override;

    // Where a value lives on disk; exposed for tests and the set-up script's conventions.
    QString filePath(const QString& valuePath) const;

private:
    QString root_;
};

} // namespace brisklet
