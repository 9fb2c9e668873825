// SPDX-License-Identifier: GPL-2.0-or-later
// The window's own event handlers: credential boxes, window width, language dialog, Exit.
#include "app/LanguageDialog.h"
#include "app/MainWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace brisklet {

void MainWindow::connectHandlers()
{
    // toggled, not clicked: ticking the box from the stored settings has a click's effect.
    connect(controls_.check3, &QCheckBox::toggled, this, &MainWindow::showCredentialBoxes);
    connect(controls_.check1, &QCheckBox::toggled, this,
            [this](bool ticked) { setClientWidth(ticked ? kWideClientWidth : kNarrowClientWidth); });
    connect(controls_.command2, &QPushButton::clicked, this, &MainWindow::showLanguageDialog);
    connect(controls_.command3, &QPushButton::clicked, this, &MainWindow::saveAndExit);
    connectReceiverHandlers();
    connectChannelHandlers();
    connectStreamHandlers();
    connectSessionToView();
    connectReceiverChoiceHandlers();
    connectGuideHandlers();
}

void MainWindow::showCredentialBoxes(bool shown)
{
    controls_.label18->setVisible(shown);
    controls_.label19->setVisible(shown);
    controls_.text4->setVisible(shown);
    controls_.text5->setVisible(shown);
}

void MainWindow::showLanguageDialog()
{
    LanguageDialog& dialog = languageDialog();
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

void MainWindow::saveAndExit()
{
    runHandler([this] {
        settings_.writeConnection(connectionFromControls());
        if (const qsizetype leftOut = bouquetCache_.save(bouquetItems()); leftOut > 0)
            showStatusLine(QStringLiteral("The bouquet list was saved without its last %1 items: the file holds at most 1 MiB").arg(leftOut));
        endStreamMonitors();
        services_.endProgram();
    });
}

// Closing the window saves nothing, but it does end the program: a hidden language dialog
// or a running stream monitor must not keep an invisible process alive.
void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    endStreamMonitors();
    services_.endProgram();
}

} // namespace brisklet
