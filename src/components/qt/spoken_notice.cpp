#include "components/qt/spoken_notice.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace murmuro {
namespace {

class SpokenNotice : public QWidget {
public:
    explicit SpokenNotice(QWidget* window) : QWidget(window)
    {
        setObjectName(QStringLiteral("murmuroSpokenNotice"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // (A reader asks whether it is shown: an empty widget may count as not.)
        setGeometry(0, 0, 1, 1);
        lower();
    }
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (dynamic_cast<SpokenNotice*>(object))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    return nullptr;
}

} // namespace

void speakNotice(QWidget* anywhere, const QString& text)
{
    if (!anywhere || !QAccessible::isActive())
        return;
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
    QWidget* window = anywhere->window();
    // (By name: without a meta-object of its own, a search by type would find any widget.)
    auto* notice = dynamic_cast<SpokenNotice*>(
        window->findChild<QWidget*>(QStringLiteral("murmuroSpokenNotice"), Qt::FindDirectChildrenOnly));
    if (!notice)
        notice = new SpokenNotice(window);
    notice->hide();
    notice->setAccessibleName(text);
    notice->show();
}

} // namespace murmuro
