// SPDX-License-Identifier: GPL-2.0-or-later
// The yardstick of the window start benchmark: a Qt Widgets window with one label and nothing else.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Hello"));
    label.show();
    return app.exec();
}
