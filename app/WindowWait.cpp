// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/WindowWait.h"

#include <QApplication>
#include <QKeyEvent>

namespace brisklet {

namespace {

// Only these types are held back; paints, timers and network events pass, so the window keeps
// drawing and the clock keeps ticking.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: case QEvent::Wheel: case QEvent::KeyPress: case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: case QEvent::ContextMenu: case QEvent::TouchBegin: case QEvent::TouchUpdate:
    case QEvent::TouchEnd: case QEvent::TouchCancel: case QEvent::TabletPress: case QEvent::TabletMove:
    case QEvent::TabletRelease: case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

// The cast holds because these three event types arrive as QKeyEvent.
bool isEscape(const QEvent* event)
{
    const QEvent::Type type = event->type();
    return (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride)
        && static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

} // namespace

WindowWait::WindowWait(QObject* parent) : QObject(parent) {}

WindowWait::~WindowWait()
{
    // The filter is installed only while depth_ is above zero, so a wait destroyed midway still
    // removes it.
    if (depth_ > 0)
        qApp->removeEventFilter(this);
}

void WindowWait::begin(const QString& address)
{
    // A nested begin only counts; the setup, and the address shown, belong to the outermost wait.
    if (depth_++ > 0)
        return;
    // Cleared so an Escape from an earlier wait cannot end this one.
    cancelled_ = false;
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (showAddress_)
        showAddress_(address);
}

bool WindowWait::keepWaiting()
{
    // User input is held back by the filter, so no handler runs inside this one.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !cancelled_;
}

void WindowWait::end()
{
    // Only the end that matches the outermost begin tears down: begin, begin, end leaves depth_ at
    // 1 and the filter in place.
    if (--depth_ > 0)
        return;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    if (showAddress_)
        showAddress_(QString());
    // Posted, not sent: they run when the window next handles events, after the handler.
    for (HeldEvent& held : held_) {
        // A receiver destroyed during the wait leaves a null QPointer; its event is not posted and
        // clear() frees it.
        if (held.receiver)
            QCoreApplication::postEvent(held.receiver, held.event.release());
    }
    held_.clear();
}

bool WindowWait::eventFilter(QObject* watched, QEvent* event)
{
    if (!isUserInput(event->type()))
        return false;
    if (isEscape(event)) {
        // Only the press cancels; the release and ShortcutOverride of Escape are swallowed too, so
        // no widget reacts to the key.
        if (event->type() == QEvent::KeyPress)
            cancelled_ = true;
        return true;
    }
    // A clone is kept because Qt still owns the filtered event.
    held_.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
    return true;
}

} // namespace brisklet
