// Message boxes: the only dialogs the program shows. Tests answer them in advance.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace murmuro {

struct MessageBoxRequest {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Shows a modal box with an OK button and waits until the user closes it.
void showMessageBox(QWidget* parent, const MessageBoxRequest& request);
// Tests: every box goes to this function instead of the screen (empty: the screen again).
void setMessageBoxHandlerForTesting(std::function<void(const MessageBoxRequest&)> handler);

} // namespace murmuro
