/*
 * Drives the real window from a test. SetUp() diverts message boxes and shell opens into lists,
 * compose() writes the index, start() loads and shows the window, and the mouse and key helpers
 * then act on it. Helpers that address the tree, the grid or the body dereference window, so
 * start() must have run before them. Results are read back through indexKey() and logSinceMark().
 */
#include "support/inbox_window.h"

#include "platform/platform.h"
#include "profile/profile.h"
#include "ui/message_box.h"

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

namespace murmuro::testing {

agent::MessageDraft numberedMessage(std::string id, std::string action, std::string options, std::string readStatus)
{
    agent::MessageDraft d;
    d.id = std::move(id);
    // Reads d.id because the parameter id has already been moved from.
    d.subject = "Subject " + d.id;
    d.action = std::move(action);
    d.options = std::move(options);
    d.readStatus = std::move(readStatus);
    d.html = "<p>Body of " + d.id + " with <a href=\"https://example.org/\">a link</a></p>";
    return d;
}

void InboxWindowTest::SetUp()
{
    setMessageBoxHandlerForTesting([this](const MessageBoxRequest& r) {
        agent.messageBoxes.push_back(r.caption.toStdString() + "|" + r.text.toStdString() + "|" +
                                     std::to_string(static_cast<int>(r.icon)));
    });
    platform::hooks().shellOpen = [this](const std::string& address, const std::string& folder) {
        opened.emplace_back(address, folder);
        // True reports a successful open to the caller, though nothing is launched.
        return true;
    };
}

void InboxWindowTest::TearDown()
{
    // window is null when the test never called start(). It is closed and destroyed while the
    // handlers are still set, so a message box raised on the way out is recorded, not shown.
    if (window)
        window->close();
    window.reset();
    platform::hooks().shellOpen = nullptr;
    setMessageBoxHandlerForTesting({});
}

void InboxWindowTest::compose(const std::vector<agent::MessageDraft>& drafts)
{
    std::string error;
    // ASSERT_TRUE returns from compose() only; the calling test runs on after a failure.
    ASSERT_TRUE(agent::composeMessages(agent.indexFile().string(), drafts, "", &error)) << error;
}

frmInboxNew& InboxWindowTest::start()
{
    window = std::make_unique<frmInboxNew>();
    // EXPECT_TRUE because the ASSERT macros need a function returning void, and this one returns a
    // reference.
    EXPECT_TRUE(window->Form_Load());
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *window;
}

QTreeWidgetItem* InboxWindowTest::node(int position) const
{
    return window->tvMessages->topLevelItem(position);
}

void InboxWindowTest::clickNode(int position)
{
    QTreeWidget* tree = window->tvMessages;
    const QRect r = tree->visualItemRect(node(position));
    // Clicks 4 pixels inside the row's right edge, away from the check box: a row ending at x 299
    // is clicked at 295.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
}

void InboxWindowTest::clickCheckBox(int position)
{
    QTreeWidget* tree = window->tvMessages;
    QStyleOptionViewItem option;
    option.initFrom(tree);
    option.rect = tree->visualItemRect(node(position));
    // The style lays out a check box only for an item that has this feature, and the rectangle
    // below depends on it.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
}

void InboxWindowTest::pressKey(QWidget* target, Qt::Key key)
{
    target->setFocus();
    QTest::keyClick(target, key);
}

void InboxWindowTest::clickButton(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

void InboxWindowTest::hoverGridCell(int row, int col)
{
    QTableWidget* grid = window->mfgOptions;
    const QRect r = grid->visualRect(grid->model()->index(row, col));
    // A move to where the pointer already is (left there by an earlier test) raises no event.
    QTest::mouseMove(grid->viewport(), r.center() + QPoint(1, 1));
    QTest::mouseMove(grid->viewport(), r.center());
}

void InboxWindowTest::clickGridCell(int row, int col, Qt::MouseButton button)
{
    QTableWidget* grid = window->mfgOptions;
    const QRect r = grid->visualRect(grid->model()->index(row, col));
    // The pointer enters the cell first, so hover handling has run by the time of the click, as
    // with a real mouse.
    QTest::mouseMove(grid->viewport(), r.center());
    QTest::mouseClick(grid->viewport(), button, {}, r.center());
}

void InboxWindowTest::clickInBody(const QString& text)
{
    HtmlViewControl* view = window->HTMLedMsgContents;
    // A picture stands in the view's text as the object replacement character.
    const QRect r = view->rectOfText(text.isEmpty() ? QString(QChar::ObjectReplacementCharacter) : text);
    ASSERT_FALSE(r.isEmpty()) << "not in the body: " << text.toStdString();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

std::string InboxWindowTest::indexKey(const std::string& section, const std::string& key) const
{
    const profile::Loaded loaded = profile::load(agent.indexFile().string());
    // An index file that can't be loaded reads as an empty string and does not fail the test by
    // itself.
    return loaded.doc ? profile::readString(*loaded.doc, section, key) : std::string();
}

std::vector<std::string> InboxWindowTest::logSinceMark() const
{
    std::vector<std::string> all = agent.logTexts();
    // With the mark at 5 and 8 lines in the log, entries 5 to 7 are returned; with no new lines
    // the list is empty.
    if (logMark_ >= all.size())
        return {};
    return {all.begin() + static_cast<std::ptrdiff_t>(logMark_), all.end()};
}

} // namespace murmuro::testing
