// Keeps the window's layout when it is resized: the proportional pass over every control, then the
// window's own rules (a minimum size, the grid's columns, the right-hand column stacked by
// setControl, the whole column for the body when there are no messages). Made by the window, it
// watches the window's size changes itself.
#pragma once

#include "ui/mod_resize.h"

#include <QObject>

#include <memory>
#include <vector>

namespace murmuro {

class frmInboxNew;

class WindowLayout : public QObject {
    Q_OBJECT
public:
    explicit WindowLayout(frmInboxNew* window);
    ~WindowLayout() override;

    // Every step of the window's resize handling, each failure ignored.
    void Form_Resize();
    const resize::ModResize& records() const { return modResize_; }

    // The window's smallest outer size, in twips.
    static constexpr int kMinOuterWidth = 11085, kMinOuterHeight = 7485;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives the desktop the window's smallest inner size for the frame it has now.
    void tellMinimum();

    frmInboxNew* window_;
    resize::ModResize modResize_;
    std::vector<std::unique_ptr<resize::Control>> controls_;
    std::unique_ptr<resize::Form> form_;
};

} // namespace murmuro
