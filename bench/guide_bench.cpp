// SPDX-License-Identifier: GPL-2.0-or-later
// Guide pages of hostile shapes at 1 KB, 100 KB and 1 MiB: the time to turn each into text,
// the time the guide box takes to show it, and the peak memory of both; then the time to
// refuse a page over 1 MiB.
#include "bench/PeakMemory.h"
#include "bench/QuietServices.h"
#include "platform/Failure.h"
#include "platform/HtmlText.h"
#include "receiver/Epg.h"
#include "receiver/Receiver.h"
#include "receiver/ReceiverClient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <cstdio>
#include <functional>

namespace {

using brisklet::bench::peakMemoryMb;
using brisklet::bench::resetPeakMemory;

using Shape = std::function<QByteArray(qsizetype)>;

// Appends whole copies of piece while the total stays within size, so the result never exceeds
// size and never ends in a cut piece. For example, "<div>" (5 bytes) at size 1000 gives 200
// copies, exactly 1000 bytes, and "<b>" (3 bytes) gives 333 copies, 999 bytes. The argument is a
// byte budget, not a count. piece must not be empty, because an empty piece never changes
// out.size() and the loop cannot end.
QByteArray repeated(const QByteArray& piece, qsizetype size)
{
    QByteArray out;
    // Reserving the full budget once keeps the appends from reallocating while the page is built.
    out.reserve(size);
    while (out.size() + piece.size() <= size)
        out += piece;
    return out;
}

// Each entry pairs a printed label with a generator that takes a target size in bytes; main calls
// every generator at 1,000, 100,000 and 1 MiB. In "row of <th>" the budget is n - 11 because
// "<table><tr>" is 11 bytes, so the page stays within n.
const std::pair<const char*, Shape> kShapes[] = {
    {"nested <span>", [](qsizetype n) -> QByteArray { return repeated("<span>", n); }},
    {"nested <div>", [](qsizetype n) -> QByteArray { return repeated("<div>", n); }},
    {"nested <b>", [](qsizetype n) -> QByteArray { return repeated("<b>", n); }},
    {"balanced <b>...</b>",
     [](qsizetype n) -> QByteArray { return repeated("<b>", n / 2 - 1) + "x" + repeated("</b>", n / 2 - 1); }},
    {"reopened <b id> then blocks",
     [](qsizetype n) -> QByteArray {
         QByteArray page;
         // Numbered "<b id=N>" tags are appended until the page reaches half the budget; the ids
         // grow in digits, so each tag is a little longer than the one before.
         for (int i = 0; page.size() < n / 2; ++i)
             page += "<b id=" + QByteArray::number(i) + ">";
         // The remaining budget is filled with whole 12-byte "<div>x</div>" blocks.
         return page + repeated("<div>x</div>", n - page.size());
     }},
    {"row of <th>", [](qsizetype n) -> QByteArray { return "<table><tr>" + repeated("<th>x", n - 11); }},
    {"nested table cells", [](qsizetype n) -> QByteArray { return repeated("<table><tr><td>", n); }},
    {"nested list items", [](qsizetype n) -> QByteArray { return repeated("<ul><li>", n); }},
    {"many attributes",
     [](qsizetype n) -> QByteArray {
         QByteArray page = "<b ";
         // Attributes "a0 a1 a2 ..." are added until the tag is within 3 bytes of n; then ">x"
         // closes the tag with a single character of text.
         for (int i = 0; page.size() < n - 3; ++i)
             page += "a" + QByteArray::number(i) + " ";
         return page + ">x";
     }},
    {"<p>x", [](qsizetype n) -> QByteArray { return repeated("<p>x", n); }},
    {"one long word", [](qsizetype n) -> QByteArray { return QByteArray(n, 'x'); }},
    {"open comments", [](qsizetype n) -> QByteArray { return repeated("<!--", n); }},
};

// Answers every request with one fixed body.
class FixedReply final : public brisklet::HttpClient {
public:
    // Takes the body by value and moves it in, so one large page is held once per instance.
    explicit FixedReply(QByteArray body) : body_(std::move(body)) {}
    // Ignores the URL and credentials; every call returns the same body.
    QByteArray get(const QString&, const std::optional<brisklet::HttpCredentials>&) override { return body_; }

private:
    QByteArray body_;
};

} // namespace

int main(int argc, char* argv[])
{
    // Must be set before QApplication is constructed, since the platform plugin is chosen then;
    // offscreen lets the bench paint without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // The box is resized, disabled and shown so that repaint() below really paints at the window's
    // size.
    QPlainTextEdit box; // as big as the window's guide box
    box.resize(227, 86);
    box.setEnabled(false);
    box.show();

    std::printf("%-30s %10s %10s %10s %10s\n", "shape", "size", "text ms", "box ms", "peak MB");
    for (const auto& [name, shape] : kShapes) {
        for (const qsizetype size : {qsizetype(1000), qsizetype(100 * 1000), qsizetype(1024 * 1024)}) {
            // fromLatin1 maps each byte to one character, so page.size() equals the generated byte
            // count that is printed.
            const QString page = QString::fromLatin1(shape(size));
            // Reset right before the timed work, so the printed peak covers the text conversion
            // and the box together.
            resetPeakMemory();
            QElapsedTimer timer;
            timer.start();
            const QString text = brisklet::htmlInnerText(page);
            // nsecsElapsed / 1e6 gives milliseconds with fractions; this figure covers
            // htmlInnerText alone.
            const double textMs = timer.nsecsElapsed() / 1e6;
            timer.restart();
            // repaint() paints synchronously and processEvents() drains whatever the new text
            // queued, so boxMs includes layout and drawing, not just setText.
            box.setPlainText(brisklet::guideBoxText(text));
            box.repaint();
            QApplication::processEvents();
            const double boxMs = timer.nsecsElapsed() / 1e6;
            std::printf("%-30s %10lld %10.1f %10.1f %10.1f\n", name, static_cast<long long>(page.size()), textMs, boxMs,
                        peakMemoryMb());
            std::fflush(stdout);
        }
    }

    // A page just over the limit is refused before it is parsed.
    FixedReply oversized(QByteArray(brisklet::kMaxGuidePageBytes + 1, 'x'));
    brisklet::bench::NoAlerts alerts;
    // The same FixedReply is passed for both client slots, with default connection settings, since
    // the reply ignores the address.
    brisklet::ReceiverClient client([] { return brisklet::ConnectionSettings{}; }, oversized, oversized);
    brisklet::Receiver receiver(client);
    brisklet::Epg epg(receiver, alerts, [](const QString&) {});
    resetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    // Stays "accepted" unless the callback receives a failure, in which case it is replaced by the
    // failure's message.
    QString outcome = QStringLiteral("accepted");
    bool ended = false;
    // The handle returned by start is held in request for the whole wait below.
    const auto request = epg.start([&](std::exception_ptr failure) {
        if (failure)
            outcome = brisklet::failureOf(failure).message();
        ended = true;
    });
    // WaitForMoreEvents blocks between events, so the loop spins only while the request is still
    // in progress.
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The box column prints "-" because nothing is shown; the time covers the request and its
    // refusal.
    std::printf("%-30s %10lld %10.1f %10s %10.1f  %s\n", "over 1 MiB (refused)",
                static_cast<long long>(brisklet::kMaxGuidePageBytes + 1), timer.nsecsElapsed() / 1e6, "-",
                peakMemoryMb(), outcome.toLocal8Bit().constData());
    return 0;
}
