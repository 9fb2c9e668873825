// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/MainWindow.h"

#include "app/LanguageDialog.h"
#include "app/StatusClock.h"
#include "app/TranscodeLists.h"
#include "platform/Failure.h"
#include "platform/ListLimit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <cstdio>

namespace brisklet {

namespace {

// A small screen with a play mark; the language dialog has no icon of its own.
QIcon makeWindowIcon()
{
    // A 32 by 32 icon drawn on a transparent pixmap: a grey rounded screen with a black outline, a
    // white triangle pointing right inside it, and a black bar under the screen.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(128, 128, 128));
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRoundedRect(QRectF(2, 5, 28, 20), 3, 3);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygonF({QPointF(12, 9), QPointF(22, 15), QPointF(12, 21)}));
    painter.setBrush(Qt::black);
    painter.drawRect(QRectF(10, 26, 12, 3));
    return QIcon(pixmap);
}

} // namespace

// Members are built in their declaration order, so settings_, bouquetCache_ and the rest read
// services_ after it is set, and controls_ exists before session_, launcher_, guide_ and
// statusClock_, whose callbacks and constructors use it; the lambdas read the controls only when
// they are called.
MainWindow::MainWindow(const Services& services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      services_(services), settings_(services_.registry), bouquetCache_(services_.drive),
      controls_(buildMainWindowLayout(this)),
      session_([this] { return connectionFromControls(); }, services_.inet1, services_.inet2),
      launcher_(services_.processes, services_.registry, services_.playerSearch,
                [this](const Failure& failure) { reportFailure(failure); }),
      guide_(session_.receiver(), services_.alerts, [this](const QString& text) { controls_.text3->setPlainText(text); }),
      statusClock_(new StatusClock(controls_.statusBar1, services_.clock, this))
{
    setObjectName(QStringLiteral("VLC"));
    setWindowTitle(QStringLiteral("VLC"));
    setWindowIcon(makeWindowIcon());
    // The handlers are connected before loadStoredState, so ticking Check3 from the stored
    // settings fires toggled and shows the credential boxes.
    connectHandlers();
    session_.receiver().setNotice([this](const QString& line) { showStatusLine(line); });

    loadStoredState();
    // setGeometry places the window; setClientWidth then fixes its size at the narrow width and
    // docks the status bar.
    setGeometry(kWindowLeft, kWindowTop, kNarrowClientWidth, kClientHeight);
    setClientWidth(kNarrowClientWidth);
    fillTranscodeLists();

    // Command1 also comes first in the tab order.
    controls_.command1->setFocus();
    statusClock_->start();
}

MainWindow::~MainWindow()
{
    // The QPointer is null once an unloaded dialog's deferred deletion has run, and deleting null
    // does nothing.
    delete languageDialog_.data(); // a window of its own: nothing else would delete it
}

// Start-up: the bouquet cache, then each stored value in turn. Each step runs only when
// everything before it was read; nothing is reported.
void MainWindow::loadStoredState()
{
    // The items read are listed and the number left out is reported even when the cache is
    // incomplete; only the stored settings are skipped then.
    const BouquetCacheLoad cache = bouquetCache_.load();
    controls_.list1->addItems(cache.items);
    reportItemsLeftOut(cache.leftOut);
    if (!cache.complete)
        return;

    // The values are applied in a fixed chain: user, password, port, address, authentication,
    // languages. The first one missing stops every later one, so with no stored port the address
    // stays empty and Check3 keeps its state, although the user and password were set.
    const StartupSettings stored = settings_.readStartup();
    if (!stored.user)
        return;
    controls_.text4->setText(*stored.user);
    if (!stored.password)
        return;
    controls_.text5->setText(*stored.password);
    if (!stored.port)
        return;
    controls_.text7->setText(*stored.port);
    if (!stored.address)
        return;
    controls_.text1->setText(*stored.address);
    if (!stored.authOn)
        return;
    // A stored false leaves Check3 as the layout made it, unticked.
    if (*stored.authOn)
        controls_.check3->setChecked(true); // shows the credential boxes, as a click does
    if (stored.languageValues)
        applyStoredLanguageSlots(*stored.languageValues);
}

void MainWindow::applyStoredLanguageSlots(const LanguageValues& stored)
{
    LanguageDialog& dialog = languageDialog(); // loads it hidden; it reads the slots itself
    // Only the slots before the first invalid value are applied; stored rows 2, 5, invalid, 1 set
    // slots 0 and 1, leave slots 2 and 3 as the dialog read them, and leave Text9 unchanged.
    const std::vector<int> rows = languageRowsUpToFirstInvalid(stored);
    for (std::size_t slot = 0; slot < rows.size(); ++slot)
        dialog.setSlot(static_cast<int>(slot), rows[slot]);
    if (rows.size() == LanguageDialog::kSlots)
        controls_.text9->setText(languageSummary(dialog.boxTexts()));
}

void MainWindow::fillTranscodeLists()
{
    const auto& lists = transcodeOptionLists();
    for (std::size_t i = 0; i < lists.size(); ++i)
        controls_.combo1[i]->addItems(lists[i].entries);
    controls_.combo2->addItems(outputMethodList().entries);

    // The initial rows are set only after every box has its entries, because an empty box has no
    // row to select.
    controls_.combo2->setCurrentIndex(outputMethodList().initialRow);
    for (std::size_t i = 0; i < lists.size(); ++i)
        controls_.combo1[i]->setCurrentIndex(lists[i].initialRow);
}

void MainWindow::setClientWidth(int width)
{
    // A fixed size leaves the user no way to resize the window; only Check1 switches it between
    // the narrow and wide widths.
    setFixedSize(width, kClientHeight);
    // Docked along the bottom edge across the whole client width.
    controls_.statusBar1->setGeometry(0, kClientHeight - kStatusBarHeight, width, kStatusBarHeight);
}

void MainWindow::reportFailure(const Failure& failure)
{
    showStatusLine(failure.message());
}

void MainWindow::showStatusLine(QString line)
{
    // CR LF is replaced first so that the pair becomes one space: "a\r\nb" gives "a b", not "a
    // b".
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    // Flushed so the line reaches standard error at once.
    std::fflush(stderr);
    statusClock_->showFailure(line);
}

void MainWindow::reportItemsLeftOut(qsizetype count)
{
    if (count > 0)
        showStatusLine(QStringLiteral("The list holds its first %1 items; %2 more were left out").arg(kMaxListItems).arg(count));
}

// A Failure is reported as it stands and any other std::exception is turned into one by
// unexpectedFailure; exceptions of other types are not caught here.
bool MainWindow::runHandler(const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const Failure& failure) {
        reportFailure(failure);
        return false;
    } catch (const std::exception& error) {
        // Nothing a reply holds may end the program: whatever else went wrong is this action's failure.
        reportFailure(unexpectedFailure(error));
        return false;
    }
}

LanguageDialog& MainWindow::languageDialog()
{
    // A dialog that is unloaded but not yet deleted counts as absent, so a fresh one is created;
    // it has no parent, and the old one is left to its deferred deletion.
    if (!isLanguageDialogLoaded()) {
        languageDialog_ = new LanguageDialog(
            services_.registry, [this](const QString& summary) { controls_.text9->setText(summary); },
            [this](const Failure& failure) { reportFailure(failure); });
    }
    return *languageDialog_;
}

bool MainWindow::isLanguageDialogLoaded() const
{
    return languageDialog_ && !languageDialog_->isUnloaded();
}

std::array<int, 4> MainWindow::languageSlots()
{
    // Loads the dialog hidden when needed, so asking for the slots can create it and make it read
    // the stored slots.
    return languageDialog().slots();
}

ConnectionSettings MainWindow::connectionFromControls() const
{
    ConnectionSettings settings;
    // Read as typed at the moment of the call; the port stays text and is not checked here.
    settings.address = controls_.text1->text();
    settings.port = controls_.text7->text();
    settings.authTicked = controls_.check3->isChecked();
    settings.user = controls_.text4->text();
    settings.password = controls_.text5->text();
    return settings;
}

QStringList MainWindow::bouquetItems() const
{
    QStringList items;
    // The texts come back in row order, and item(row) exists for every row below count().
    items.reserve(controls_.list1->count());
    for (int row = 0; row < controls_.list1->count(); ++row)
        items.append(controls_.list1->item(row)->text());
    return items;
}

} // namespace brisklet
