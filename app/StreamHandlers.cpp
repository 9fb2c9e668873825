// SPDX-License-Identifier: GPL-2.0-or-later
// "Stream": the stream monitor, with the window as its host.
#include "app/MainWindow.h"
#include "app/ReceiverChoice.h"

#include "platform/Failure.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace brisklet {

void MainWindow::connectStreamHandlers()
{
    // Each click builds a new monitor; nothing here stops the earlier one, which is only replaced
    // in streamMonitor_.
    connect(controls_.command1, &QPushButton::clicked, this, &MainWindow::stream);
}

void MainWindow::stream()
{
    // The earlier monitor, if any, never acts again: its waits see a newer run.
    streamMonitor_ = StreamMonitor::create(*this, streamRuns_, session_, launcher_, &streamPlaylist_,
                                           [this](const Failure& failure) {
                                               // The monitor's own message gets a suffix before the
                                               // window reports it, so "no answer" is shown as "no
                                               // answer; streaming stopped".
                                               reportFailure(Failure(failure.message() + QStringLiteral("; streaming stopped")));
                                           });
    // The monitor is started only once streamMonitor_ holds it.
    streamMonitor_->start();
}


// The text of Text1 as typed, with nothing trimmed or checked.
QString MainWindow::receiverAddress() const
{
    return controls_.text1->text();
}

QString MainWindow::receiverName() const
{
    const std::optional<SavedReceiver> saved = receiverChoice_->inUse();
    // The saved receiver's name when one is in use; otherwise the typed address stands in for the
    // name.
    return saved ? saved->name : receiverAddress();
}

bool MainWindow::transcodeTicked() const
{
    return controls_.check1->isChecked();
}

// Every field is a control's current text, taken unchanged and unchecked; the combo1 indices
// follow the order of transcodeOptionLists(), 0 encapsulation to 6 channels.
TranscodeOptions MainWindow::transcodeOptions() const
{
    TranscodeOptions options;
    options.outputMethod = controls_.combo2->currentText();
    options.destinationAddress = controls_.text8->text();
    options.destinationPort = controls_.text2->text();
    options.encapsulation = controls_.combo1[0]->currentText();
    options.videoCodec = controls_.combo1[1]->currentText();
    options.videoBitrate = controls_.combo1[2]->currentText();
    options.scale = controls_.combo1[3]->currentText();
    options.audioCodec = controls_.combo1[4]->currentText();
    options.audioBitrate = controls_.combo1[5]->currentText();
    options.channels = controls_.combo1[6]->currentText();
    return options;
}

} // namespace brisklet
