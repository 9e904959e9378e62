#include "ui/message_box.h"

#include "app/activity_log.h"

namespace murmuro {
namespace {
std::function<void(const MessageBoxRequest&)>& handler()
{
    static std::function<void(const MessageBoxRequest&)> h;
    return h;
}
} // namespace

void showMessageBox(QWidget* parent, const MessageBoxRequest& request)
{
    // The box may wait for a long time: what happened before it is in the log first.
    flushActivityLog();
    if (handler()) {
        handler()(request);
        return;
    }
    QMessageBox box(request.icon, request.caption, request.text, QMessageBox::Ok, parent);
    box.exec();
}

void setMessageBoxHandlerForTesting(std::function<void(const MessageBoxRequest&)> h)
{
    handler() = std::move(h);
}

} // namespace murmuro
