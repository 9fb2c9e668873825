// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "app/MainWindowLayout.h"
#include "app/Services.h"
#include "receiver/Epg.h"
#include "receiver/Receiver.h"
#include "receiver/ReceiverClient.h"
#include "receiver/ReceiverSession.h"
#include "settings/BouquetCache.h"
#include "settings/SettingsStore.h"
#include "stream/CredentialPlaylist.h"
#include "stream/PlayerLauncher.h"
#include "stream/StreamMonitor.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

namespace brisklet {

// Where a list item keeps the reference it was listed with.
inline constexpr int kReferenceRole = Qt::UserRole;

class Failure;
class LanguageDialog;
class ReceiverChoice;
class StatusClock;

// The window "VLC": home of all run-time state, in its controls. Constructing it runs the
// start-up load; handlers read the controls at the moment they need them.
class MainWindow : public QWidget, public StreamMonitorHost {
    Q_OBJECT
public:
    explicit MainWindow(const Services& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    const MainWindowControls& controls() const { return controls_; }

    // Shows the failure's line in the status bar for ten seconds in place of the clock,
    // and writes it to standard error.
    void reportFailure(const Failure& failure);
    // The same for a line that reports no failure (what start-up did on the user's behalf).
    void showStatusLine(QString line);
    // A line in place of the clock until an empty one ends it (how long a receiver has been waking).
    void showProgress(const QString& line);
    // Says with showStatusLine that a list was filled only up to its limit; nothing when
    // `count` is 0.
    void reportItemsLeftOut(qsizetype count);
    // Runs a handler's body; a Failure ends it and is reported. True when it ran to its end.
    bool runHandler(const std::function<void()>& body);

    // One of the user's actions that asks the receiver: it runs once every action given before
    // it is over. `ask` starts its requests and calls `over` when the action is done; Escape
    // gives it up, reported as cancelled. A list action shows the busy pointer meanwhile.
    using Ask = std::function<std::unique_ptr<HttpRequest>(std::function<void()> over)>;
    enum class Pointer { Normal, Busy };
    // `abandoned`, when given, replaces the report of the cancellation.
    void askReceiver(Ask ask, Pointer pointer = Pointer::Normal, std::function<void(const Cancelled&)> abandoned = {});
    // The end of an action that shows nothing: reports the failure, if any, then `over`.
    Receiver::Done reportThen(std::function<void()> over);
    // Switches the receiver to the channel, then shows its guide entry, as a double-click on it
    // in List2 does; with no reference (a marker) only the guide is shown.
    void zapToChannel(const QString& reference);

    // The one language dialog, loaded (hidden) when it is not loaded yet. Its Save, Exit or
    // close box unloads it, so ask again after processing events instead of keeping it.
    LanguageDialog& languageDialog();
    bool isLanguageDialogLoaded() const;
    // The four slots as the dialog's boxes select them now (row 0 to 8, -1 for none).
    std::array<int, 4> languageSlots();

    // "Language": loads the dialog if needed, shows it and brings it to the front.
    void showLanguageDialog();
    // "Exit": connection settings, then the bouquet list, then the end of the program.
    // A failure is reported and the window stays open.
    void saveAndExit();

    // The window's routines that several handlers share.
    // Shows the current channel's guide entry, or its channel information, in Text3; when a
    // request fails Text3 keeps its text and `done` gets the failure.
    std::unique_ptr<HttpRequest> startEPG(std::function<void(std::exception_ptr)> done) override;
    // Calls `then` from the event loop once `seconds` have passed on the window's clock.
    void after(double seconds, std::function<void()> then) override;
    // Appends the bouquets to List1, or the channels to List2, each item holding the reference
    // it was read with (kReferenceRole); markers hold none.
    void PopulateListBox(const ItemList<Bouquet>& bouquets);
    void PopulateListBox(const ItemList<Service>& channels);

    // The connection to the receiver, addressed from the connection controls at each request;
    // a window opened later shares it.
    ReceiverSession& session() { return session_; }
    // Requests to the receiver, spoken in the receiver's own dialect.
    Receiver& receiver() { return session_.receiver(); }

    // "Stream": starts the stream monitor, which runs on the event loop until the program ends,
    // a newer "Stream" takes over, or a step fails (reported: streaming stopped).
    void stream();
    // Ends the running stream monitor: none of its waits acts any more.
    void endStreamMonitors() { streamRuns_.endAll(); }
    // Whether a stream monitor runs.
    bool isStreaming() const { return streamMonitor_ && streamMonitor_->isRunning(); }

    // What the stream monitor reads, at the moment it needs it.
    QString receiverAddress() const override;
    QString receiverName() const override; // the saved receiver in use, else the address
    bool transcodeTicked() const override;
    TranscodeOptions transcodeOptions() const override;
    std::array<int, 4> audioLanguageSlots() override { return languageSlots(); }
    void showStatus(const QString& line) override { showStatusLine(line); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectHandlers();
    void connectReceiverHandlers(); // Wakeup, Standby, EPG/Chan info
    void connectChannelHandlers();  // Fill Channel List, the two list double-clicks
    void connectStreamHandlers();   // Stream
    void connectSessionToView();    // the waiting text, Escape
    // Zaps when there is a reference, then shows the guide entry.
    std::unique_ptr<HttpRequest> startZapAndGuide(const std::optional<QString>& reference, std::function<void()> over);
    void connectReceiverChoiceHandlers(); // Ctrl+P, Ctrl+1 to Ctrl+9, the receiver in use
    void wakeReceiver();            // Wakeup, from deep standby too
    std::unique_ptr<HttpRequest> startWake(std::function<void()> over);
    void connectGuideHandlers();    // Ctrl+G and the lists' "Guide" menu (GuideHandlers.cpp)
    void loadStoredState();
    void applyStoredLanguageSlots(const LanguageValues& stored);
    void fillTranscodeLists();
    void setClientWidth(int width);
    void showCredentialBoxes(bool shown);
    ConnectionSettings connectionFromControls() const;
    QStringList bouquetItems() const;

    Services services_;
    SettingsStore settings_;
    BouquetCache bouquetCache_;
    MainWindowControls controls_;
    ReceiverSession session_;
    PlayerLauncher launcher_;
    CredentialPlaylist streamPlaylist_{services_.playerPlaylistFolder};
    StreamRuns streamRuns_;
    std::shared_ptr<StreamMonitor> streamMonitor_;
    Epg guide_;
    StatusClock* statusClock_;
    QPointer<LanguageDialog> languageDialog_;
    ReceiverChoice* receiverChoice_ = nullptr;
};

} // namespace brisklet
