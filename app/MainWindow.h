#pragma once

#include "app/Services.h"

#include <QWidget>

namespace brisklet {

// The window "VLC": home of all run-time state, in its controls.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(const Services& services, QWidget* parent = nullptr);

private:
    Services services_;
};

} // namespace brisklet
