// SPDX-License-Identifier: GPL-2.0-or-later
// The saved receivers from the main window, key by key: Ctrl+P and the Receivers window (choose,
// add, rename, delete, a typed MAC address), Ctrl+1 to Ctrl+9, and the receiver in use on the
// status bar.
#include "app/ReceiversWindow.h"
#include "settings/ReceiverStore.h"
#include "tests/app/AppFixture.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>

namespace brisklet::test {
namespace {

// Lets the event loop run until `condition` holds, at most `ms`; whether it came to hold.
template <typename Condition>
bool eventually(Condition condition, int ms = 5000)
{
    // Polls the event loop in slices of at most 10 ms until `condition` holds or `ms` has passed.
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The final check comes after these rounds, so a condition that only holds once the follow-up
    // events have run still counts as met.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(); // what the change set going
    // A false result is not an error in itself; callers that need the condition wrap the call in
    // an assertion.
    return condition();
}

// The list's inline editor is taken to be the focused QLineEdit inside its viewport; this gives
// null while no editing runs, or while the focus is in another box such as the MAC address field.
QLineEdit* editorIn(QListWidget* list)
{
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return editor && list->viewport()->isAncestorOf(editor) ? editor : nullptr;
}

// AppFixture with a receiver store kept in the same temporary folder as the registry.
class ReceiversWindowTest : public AppFixture {
protected:
    ReceiverStore receivers{dir_.filePath(QStringLiteral("receivers"))}; // beside the registry, as the window finds it

    // Every receiver saved here gets port 8080, user admin and password s3cret; only the address,
    // the authentication tick and the MAC address differ.
    void save(const QString& name, const QString& address, bool auth = false, const QString& mac = {})
    {
        SavedReceiver receiver;
        receiver.name = name;
        receiver.connection = {address, QStringLiteral("8080"), auth, QStringLiteral("admin"), QStringLiteral("s3cret")};
        receiver.mac = mac;
        receivers.add(receiver);
    }

    // Opened and made active, so that the window's key shortcuts reach it.
    MainWindow& openActiveWindow()
    {
        MainWindow& shown = openWindow();
        activate(&shown);
        return shown;
    }

    // Ctrl+P, and the window it opens, active.
    QPointer<ReceiversWindow> openReceivers()
    {
        activate(window.get()); // the window the shortcut belongs to
        QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
        // The Receivers window is looked up by object name among the main window's children; a
        // null result lets the caller stop with an assertion.
        auto* opened = window->findChild<ReceiversWindow*>(QStringLiteral("Receivers"));
        if (!opened)
            return nullptr;
        activate(opened);
        return opened;
    }

    // The offscreen platform activates a window of an application only when told to.
    static void activate(QWidget* shown)
    {
        QApplication::setActiveWindow(shown);
        // Waits up to five seconds for the window system to report the window as active.
        EXPECT_TRUE(eventually([shown] { return shown->isActiveWindow(); }));
    }

    static QListWidget* list(ReceiversWindow* receiversWindow) { return receiversWindow->findChild<QListWidget*>(QStringLiteral("ReceiverList")); }
    // The row texts in display order; the tests expect the names sorted alphabetically without
    // regard to case.
    static QStringList names(ReceiversWindow* receiversWindow)
    {
        QStringList shown;
        for (int row = 0; row < list(receiversWindow)->count(); ++row)
            shown.append(list(receiversWindow)->item(row)->text());
        return shown;
    }
    static QString message(ReceiversWindow* receiversWindow) { return receiversWindow->findChild<QLabel*>(QStringLiteral("Message"))->text(); }

    const MainWindowControls& controls() const { return window->controls(); }
    // The status bar label; it is empty while the main window's values match no saved receiver.
    QString inUse() const { return window->findChild<QLabel*>(QStringLiteral("ReceiverInUse"))->text(); }

    // Types `text` into the list's own editor (F2 or "Add current" opened it) and presses Return.
    static void typeName(ReceiversWindow* receiversWindow, const QString& text)
    {
        // Waits for the editor that F2 or "Add current" opens; if it never opens, the assertion
        // ends only this helper, and the caller goes on.
        ASSERT_TRUE(eventually([&] { return editorIn(list(receiversWindow)) != nullptr; })) << "no editor opened";
        QLineEdit* editor = editorIn(list(receiversWindow));
        // Selecting all first makes the typed text replace the proposed name instead of being
        // added to it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Not asserted: a refused name closes the editor too, and the caller then checks the list
        // and the message.
        eventually([&] { return editorIn(list(receiversWindow)) == nullptr; }); // the list is filled again
    }
};

} // namespace

TEST_F(ReceiversWindowTest, WithoutSavedReceiversTheWindowStartsAsBefore)
{
    // Only the registry has an address; no receiver was saved.
    store(QStringLiteral("IP"), QStringLiteral("192.168.0.5"));
    openActiveWindow();
    EXPECT_EQ(inUse(), QString());
    EXPECT_FALSE(QFileInfo::exists(receivers.folder())) << "nothing is made before the user saves a receiver";
}

TEST_F(ReceiversWindowTest, ReturnChoosesTheSelectedReceiverAsIfItsValuesWereTyped)
{
    save(QStringLiteral("Living room"), QStringLiteral("192.168.0.5"));
    save(QStringLiteral("bedroom"), QStringLiteral("192.168.0.6"), true);
    openActiveWindow();

    QPointer<ReceiversWindow> receiversWindow = openReceivers();
    ASSERT_NE(receiversWindow, nullptr);
    // Saved with Living room first, yet bedroom comes first, and the current row starts on it.
    EXPECT_EQ(names(receiversWindow), (QStringList{QStringLiteral("bedroom"), QStringLiteral("Living room")}));
    EXPECT_EQ(list(receiversWindow)->currentRow(), 0);
    EXPECT_TRUE(list(receiversWindow)->hasFocus()) << "keyboard first: the list has the focus";

    // Return fills the main window's boxes as if they had been typed: address, port, the tick and
    // both credentials.
    QTest::keyClick(list(receiversWindow), Qt::Key_Return);
    EXPECT_EQ(controls().text1->text(), QStringLiteral("192.168.0.6"));
    EXPECT_EQ(controls().text7->text(), QStringLiteral("8080"));
    EXPECT_TRUE(controls().check3->isChecked());
    EXPECT_FALSE(controls().text4->isHidden()) << "the credential boxes show as the box says";
    EXPECT_EQ(controls().text4->text(), QStringLiteral("admin"));
    EXPECT_EQ(controls().text5->text(), QStringLiteral("s3cret"));
    // Choosing closes the window; a deleted window, with the QPointer then null, counts as closed
    // as well.
    EXPECT_TRUE(eventually([&] { return !receiversWindow || !receiversWindow->isVisible(); }));
    EXPECT_EQ(inUse(), QStringLiteral("Receiver: bedroom"));

    // The other one, chosen with the arrow key: unticked hides the boxes again.
    receiversWindow = openReceivers();
    ASSERT_NE(receiversWindow, nullptr);
    // Down moves from row 0 to row 1, Living room.
    QTest::keyClick(list(receiversWindow), Qt::Key_Down);
    QTest::keyClick(list(receiversWindow), Qt::Key_Return);
    EXPECT_EQ(controls().text1->text(), QStringLiteral("192.168.0.5"));
    EXPECT_FALSE(controls().check3->isChecked());
    EXPECT_TRUE(controls().text4->isHidden());
    EXPECT_EQ(inUse(), QStringLiteral("Receiver: Living room"));

    // Any change to the address by hand breaks the match with the saved receiver, so the label
    // clears.
    controls().text1->setText(QStringLiteral("192.168.0.99")); // typed: no saved receiver now
    EXPECT_EQ(inUse(), QString());
}

TEST_F(ReceiversWindowTest, ControlAndANumberChooseTheFirstNineDirectly)
{
    save(QStringLiteral("A"), QStringLiteral("10.0.0.1"));
    save(QStringLiteral("B"), QStringLiteral("10.0.0.2"));
    openActiveWindow();
    // Ctrl+2 takes the second receiver in list order, here B.
    QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(controls().text1->text(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(inUse(), QStringLiteral("Receiver: B"));
    QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(controls().text1->text(), QStringLiteral("10.0.0.1"));

    // With only two saved, Ctrl+9 leaves the address as it was and reports the count in the status
    // bar.
    QTest::keyClick(window.get(), Qt::Key_9, Qt::ControlModifier);
    EXPECT_EQ(controls().text1->text(), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(controls().statusBar1->currentMessage(), QStringLiteral("There is no receiver 9: 2 are saved (Ctrl+P)"));
}

TEST_F(ReceiversWindowTest, AddCurrentSavesTheMainWindowsValuesUnderTheNameTyped)
{
    openActiveWindow();
    controls().text1->setText(QStringLiteral("box.local"));
    controls().text7->setText(QStringLiteral("80"));
    controls().check3->setChecked(true);
    controls().text5->setText(QStringLiteral("p#ss@w:rd"));
    QPointer<ReceiversWindow> receiversWindow = openReceivers();
    ASSERT_NE(receiversWindow, nullptr);

    // Alt+A triggers the "&Add current" button through its mnemonic, which opens the editor on a
    // new row.
    QTest::keyClick(receiversWindow, Qt::Key_A, Qt::AltModifier); // "&Add current"
    typeName(receiversWindow, QStringLiteral("Kitchen"));
    EXPECT_EQ(names(receiversWindow), QStringList{QStringLiteral("Kitchen")});
    const SavedReceiver saved = receivers.load(QStringLiteral("Kitchen"));
    EXPECT_EQ(saved.connection.address, QStringLiteral("box.local"));
    EXPECT_EQ(saved.connection.port, QStringLiteral("80"));
    EXPECT_TRUE(saved.connection.authTicked);
    // The user box was never set here, yet root is expected: the saved values are whatever the
    // main window's boxes hold.
    EXPECT_EQ(saved.connection.user, QStringLiteral("root"));
    EXPECT_EQ(saved.connection.password, QStringLiteral("p#ss@w:rd"));
    EXPECT_EQ(inUse(), QStringLiteral("Receiver: Kitchen"));

    // Escape while naming keeps the proposed name: the address, made unique.
    QTest::keyClick(receiversWindow, Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(eventually([&] { return editorIn(list(receiversWindow)) != nullptr; }));
    QTest::keyClick(editorIn(list(receiversWindow)), Qt::Key_Escape);
    eventually([&] { return editorIn(list(receiversWindow)) == nullptr; });
    EXPECT_TRUE(receiversWindow->isVisible()) << "Escape in the editor only ends the editing";
    EXPECT_EQ(names(receiversWindow), (QStringList{QStringLiteral("box.local"), QStringLiteral("Kitchen")}));
}

TEST_F(ReceiversWindowTest, F2RenamesInPlaceAndARefusedNameChangesNothing)
{
    save(QStringLiteral("Living room"), QStringLiteral("192.168.0.5"));
    save(QStringLiteral("Bedroom"), QStringLiteral("192.168.0.6"));
    openActiveWindow();
    QPointer<ReceiversWindow> receiversWindow = openReceivers();
    ASSERT_NE(receiversWindow, nullptr);
    QTest::keyClick(list(receiversWindow), Qt::Key_Down); // Living room
    // F2 opens the editor on the current row, Living room.
    QTest::keyClick(list(receiversWindow), Qt::Key_F2);
    typeName(receiversWindow, QStringLiteral("Lounge"));
    EXPECT_EQ(names(receiversWindow), (QStringList{QStringLiteral("Bedroom"), QStringLiteral("Lounge")}));
    EXPECT_EQ(receiversWindow->selectedName(), QStringLiteral("Lounge"));
    EXPECT_EQ(receivers.names(), (QStringList{QStringLiteral("Bedroom"), QStringLiteral("Lounge")}));

    // Refused: a name with a slash, the name of another saved receiver, and a dot name; each
    // leaves both the list and the store as they were.
    for (const QString& refused : {QStringLiteral("a/b"), QStringLiteral("Bedroom"), QStringLiteral("..")}) {
        QTest::keyClick(list(receiversWindow), Qt::Key_F2);
        typeName(receiversWindow, refused);
        EXPECT_EQ(names(receiversWindow), (QStringList{QStringLiteral("Bedroom"), QStringLiteral("Lounge")})) << refused.toStdString();
        EXPECT_TRUE(message(receiversWindow).startsWith(QStringLiteral("Cannot rename the receiver Lounge"))) << message(receiversWindow).toStdString();
    }
    // Bedroom still has its own address, so the refused rename to its name did not overwrite it.
    EXPECT_EQ(receivers.load(QStringLiteral("Bedroom")).connection.address, QStringLiteral("192.168.0.6"));
}

TEST_F(ReceiversWindowTest, DeleteAsksFirstAndNoKeepsTheReceiver)
{
    save(QStringLiteral("Bedroom"), QStringLiteral("192.168.0.6"));
    save(QStringLiteral("Living room"), QStringLiteral("192.168.0.5"));
    openActiveWindow();
    QPointer<ReceiversWindow> receiversWindow = openReceivers();
    ASSERT_NE(receiversWindow, nullptr);

    // Waits for the confirmation box, checks that it names the current receiver, answers it and
    // waits until the box is gone.
    const auto answer = [&](QMessageBox::StandardButton button) {
        QMessageBox* box = nullptr;
        ASSERT_TRUE(eventually([&] { return (box = receiversWindow->findChild<QMessageBox*>()) != nullptr && box->isVisible(); }));
        EXPECT_EQ(box->text(), QStringLiteral("Delete the receiver Bedroom?"));
        box->button(button)->click();
        eventually([&] { return receiversWindow->findChild<QMessageBox*>() == nullptr; });
        // The offscreen platform does not give the focus back by itself, so the Receivers window
        // is activated again for the next Delete.
        activate(receiversWindow); // as the window system does once the question is gone
    };
    // Delete acts on the current row, Bedroom.
    QTest::keyClick(list(receiversWindow), Qt::Key_Delete);
    answer(QMessageBox::No);
    EXPECT_EQ(receivers.names().size(), 2);

    QTest::keyClick(list(receiversWindow), Qt::Key_Delete);
    answer(QMessageBox::Yes);
    EXPECT_EQ(receivers.names(), QStringList{QStringLiteral("Living room")});
    EXPECT_EQ(names(receiversWindow), QStringList{QStringLiteral("Living room")});
}

TEST_F(ReceiversWindowTest, ATypedMacAddressAndWakePortAreCheckedAndKept)
{
    save(QStringLiteral("Bedroom"), QStringLiteral("192.168.0.6"), false, QStringLiteral("00:1A:2B:3C:4D:5E"));
    openActiveWindow();
    QPointer<ReceiversWindow> receiversWindow = openReceivers();
    ASSERT_NE(receiversWindow, nullptr);
    auto* mac = receiversWindow->findChild<QLineEdit*>(QStringLiteral("MacAddress"));
    // The field opens with the saved receiver's MAC address.
    EXPECT_EQ(mac->text(), QStringLiteral("00:1A:2B:3C:4D:5E"));

    mac->setFocus();
    mac->selectAll();
    // Only five groups: the message refuses it, and the stored address stays as it was.
    QTest::keyClicks(mac, QStringLiteral("00:1a:2b:3c:4d"));
    QTest::keyClick(mac, Qt::Key_Return);
    EXPECT_TRUE(message(receiversWindow).contains(QStringLiteral("is no MAC address"))) << message(receiversWindow).toStdString();
    EXPECT_EQ(receivers.load(QStringLiteral("Bedroom")).mac, QStringLiteral("00:1A:2B:3C:4D:5E"));

    mac->selectAll();
    // Dashes and lower case are accepted; both the store and the field get the upper-case form
    // with colons.
    QTest::keyClicks(mac, QStringLiteral("00-1a-2b-3c-4d-5f"));
    QTest::keyClick(mac, Qt::Key_Return);
    EXPECT_EQ(receivers.load(QStringLiteral("Bedroom")).mac, QStringLiteral("00:1A:2B:3C:4D:5F"));
    EXPECT_EQ(mac->text(), QStringLiteral("00:1A:2B:3C:4D:5F"));

    // Where the packets go: a port that is none is refused, a good one kept with the address.
    auto* wakeAddress = receiversWindow->findChild<QLineEdit*>(QStringLiteral("WakeAddress"));
    auto* wakePort = receiversWindow->findChild<QLineEdit*>(QStringLiteral("WakePort"));
    wakeAddress->setText(QStringLiteral("192.168.0.255"));
    // 70000 lies above the 16-bit range; the wake address typed with it is not saved either, so
    // the two are kept only together.
    wakePort->setText(QStringLiteral("70000"));
    QTest::keyClick(wakePort, Qt::Key_Return);
    EXPECT_TRUE(message(receiversWindow).contains(QStringLiteral("is no port"))) << message(receiversWindow).toStdString();
    EXPECT_TRUE(receivers.load(QStringLiteral("Bedroom")).wakeAddress.isEmpty());
    wakePort->setText(QStringLiteral("7"));
    QTest::keyClick(wakePort, Qt::Key_Return);
    EXPECT_EQ(receivers.load(QStringLiteral("Bedroom")).wakeAddress, QStringLiteral("192.168.0.255"));
    // Once the port is valid, the address and the port are saved together, the port as an optional
    // 16-bit number.
    EXPECT_EQ(receivers.load(QStringLiteral("Bedroom")).wakePort, std::optional<std::uint16_t>(7));

    // Escape on the window itself closes it, where Escape in the list's editor only ended the
    // editing.
    QTest::keyClick(receiversWindow, Qt::Key_Escape);
    EXPECT_FALSE(receiversWindow && receiversWindow->isVisible());
}

} // namespace brisklet::test
