// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "app/MainWindow.h"
#include "app/Services.h"
#include "platform/Drive.h"
#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "platform/Registry.h"
#include "settings/BouquetCache.h"
#include "settings/SettingsStore.h"
#include "tests/support/RecordingAlerts.h"
#include "tests/support/RecordingProcessStarter.h"
#include "tests/support/VirtualClock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace brisklet::test {

// The window's code under test never asks the receiver anything.
class UnusedHttpClient final : public HttpClient {
public:
    QByteArray get(const QString& url, const std::optional<HttpCredentials>&) override
    {
        throw Failure(QStringLiteral("Unexpected request to %1").arg(url));
    }
};

// Real registry and drive C in a fresh temporary folder, fakes for everything slow or unsafe.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // A dialog closing in one test must not end the event loops of the next.
        QApplication::setQuitOnLastWindowClosed(false);
        // The clock's separator comes from the locale: the same in every test, whatever LANG says.
        QLocale::setDefault(QLocale::c());
    }

    void TearDown() override { window.reset(); }

    Services services()
    {
        return {registry, drive, clock, processes, inet1, inet2, alerts, [this] { ++endProgramCalls; }};
    }

    MainWindow& openWindow(bool show = true)
    {
        window = std::make_unique<MainWindow>(services());
        if (show) {
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        return *window;
    }

    void store(const QString& name, const QString& value) { registry.write(kSettingsKey + name, value); }

    std::optional<QString> stored(const QString& name) const
    {
        try {
            return registry.read(kSettingsKey + name);
        } catch (const Failure&) {
            return std::nullopt;
        }
    }

    // Makes a later write of the value fail: a folder stands where its file must go.
    void blockValue(const QString& name)
    {
        ASSERT_TRUE(QDir().mkpath(registry.filePath(kSettingsKey + name)));
    }
    void unblockValue(const QString& name)
    {
        ASSERT_TRUE(QDir(registry.filePath(kSettingsKey + name)).removeRecursively());
    }

    QString cachePath() const { return drive.localPath(kBouquetCacheFile); }
    QString cacheFolderPath() const { return drive.localPath(kBouquetCacheFolder); }

    void writeCache(const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(cacheFolderPath()));
        QFile file(cachePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    std::optional<QByteArray> cacheBytes() const
    {
        QFile file(cachePath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    QTimer* timer1() const { return window->findChild<QTimer*>(QStringLiteral("Timer1")); }
    void tick() const { QMetaObject::invokeMethod(timer1(), "timeout"); }

    QTemporaryDir dir_;
    FileRegistry registry{dir_.filePath(QStringLiteral("registry"))};
    Drive drive{dir_.filePath(QStringLiteral("drive_c"))};
    VirtualClock clock;
    RecordingProcessStarter processes;
    UnusedHttpClient inet1;
    UnusedHttpClient inet2;
    RecordingAlerts alerts;
    int endProgramCalls = 0;
    std::unique_ptr<MainWindow> window;
};

} // namespace brisklet::test
