/*
 * Answers test requests about where widgets are on screen. fromEnvironment opens a local socket
 * server only when the environment names one, and serve answers each full line read from a
 * connection at once. answer splits a line into verb, widget path and remainder, finds the shown
 * widget by its names, and formats a rectangle, size, text or row list. probeRect turns a
 * rectangle into "none" when a click at its centre would land in another window. The
 * application-wide event filter records drag positions in dragAt_, which the "drag" request reads
 * back.
 */
#include "ui/shell/WidgetProbe.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QScrollArea>
#include <QTabBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace tandrel {
namespace {

// `rect` (on the screen, inside `widget`) when a click at its middle reaches `widget`'s window: another
// window over it (no window manager keeps them apart) makes it none.
QString probeRect(const QWidget& widget, const QRect& rect) {
    // A widget or item with no visible area answers "none".
    if (rect.isEmpty())
        return QStringLiteral("none");
    // Said after "none" for the test's failure message.
    const QWidget* under = QApplication::widgetAt(rect.center());
    if (!under)
        return QStringLiteral("none: no window of the program at %1,%2")
            .arg(rect.center().x())
            .arg(rect.center().y());
    // The widget under the centre must belong to the same top-level window, or another window is
    // covering the spot.
    if (under->window() != &*widget.window())
        return QStringLiteral("none: covered by %1 %2")
            .arg(QString::fromLatin1(under->window()->metaObject()->className()),
                 under->window()->objectName());
    // The answer is the rectangle as "x y w h" in screen coordinates.
    return QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QRect onScreen(const QWidget& widget, const QRect& local) {
    // Only the top-left corner is mapped; the size carries over unchanged.
    return QRect(widget.mapToGlobal(local.topLeft()), local.size());
}

// A window is named by its objectName or by its title (two document windows share their objectName).
bool isNamed(const QWidget& widget, const QString& name) {
    // The "[*]" marker is dropped from titles, so a window titled "Show[*]" matches the name
    // "Show".
    return widget.objectName() == name ||
           (widget.isWindow() && QString(widget.windowTitle()).remove(QStringLiteral("[*]")) == name);
}

// Whether `widget` has the ancestors named in `path` before its own name, outermost first.
bool hasAncestors(const QWidget& widget, QStringList path) {
    // The widget's own name is checked by the caller, so only the ancestor names are left to
    // match.
    path.removeLast();
    // Matched from the innermost name outward; ancestors between the named ones are skipped, so
    // "Show/slideListOutline" matches at any depth under the "Show" window.
    for (const QWidget* up = widget.parentWidget(); up && !path.isEmpty(); up = up->parentWidget())
        if (isNamed(*up, path.last()))
            path.removeLast();
    return path.isEmpty();
}

// The shown widget at `path`; the active window's first when several are.
QWidget* shownWidget(const QString& path) {
    const QStringList names = path.split(QLatin1Char('/'));
    QWidget* found = nullptr;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() != names.last() || !widget->isVisible() || !hasAncestors(*widget, names))
            continue;
        // A widget in the active window replaces one already found elsewhere; otherwise the first
        // match stays.
        if (!found || (widget->isActiveWindow() && !found->isActiveWindow()))
            found = widget;
    }
    return found;
}

QString withoutMnemonic(QString text) {
    return text.remove(QLatin1Char('&'));
}

// The first index under `parent` (depth first) whose text is `text`.
QModelIndex indexWithText(const QAbstractItemModel& model, const QString& text, const QModelIndex& parent) {
    // Only column 0 is searched, and each row's children are searched before the next row.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (index.data().toString() == text)
            return index;
        if (const QModelIndex inner = indexWithText(model, text, index); inner.isValid())
            return inner;
    }
    return {};
}

QRect indexRect(QAbstractItemView& view, const QModelIndex& index) {
    if (!index.isValid())
        return {};
    // Scrolling first makes the row visible, and the rectangle is then clipped to the viewport so
    // a partly shown row gives only its shown part.
    view.scrollTo(index);
    return onScreen(*view.viewport(), view.visualRect(index).intersected(view.viewport()->rect()));
}

QRect itemRect(QWidget& widget, const QString& text) {
    if (auto* menu = qobject_cast<QMenu*>(&widget)) {
        for (QAction* action : menu->actions())
            if (action->isVisible() && withoutMnemonic(action->text()) == text)
                return onScreen(*menu, menu->actionGeometry(action));
        return {};
    }
    if (auto* tabs = qobject_cast<QTabBar*>(&widget)) {
        for (int tab = 0; tab < tabs->count(); ++tab)
            if (withoutMnemonic(tabs->tabText(tab)) == text)
                return onScreen(*tabs, tabs->tabRect(tab));
        return {};
    }
    // A widget that is not itself a view, such as a combo box, is searched for a view among its
    // children.
    auto* view = qobject_cast<QAbstractItemView*>(&widget);
    if (!view)
        view = widget.findChild<QAbstractItemView*>();
    if (view && view->model())
        return indexRect(*view, indexWithText(*view->model(), text, view->rootIndex()));
    // A row of buttons: the one labelled `text`.
    for (auto* button : widget.findChildren<QAbstractButton*>())
        if (button->isVisible() && withoutMnemonic(button->text()) == text)
            return onScreen(*button, button->rect());
    return {};
}

QString shownText(const QWidget& widget) {
    // An answer is one line.
    if (auto* label = qobject_cast<const QLabel*>(&widget))
        return QString(label->text()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (auto* field = qobject_cast<const QLineEdit*>(&widget))
        return field->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return withoutMnemonic(button->text());
    if (auto* choice = qobject_cast<const QComboBox*>(&widget))
        return choice->currentText();
    return {};
}

// "2" is the third top-level row, "1.0" the first row inside the second.
QModelIndex indexAt(const QAbstractItemModel& model, const QString& path, const QModelIndex& root) {
    QModelIndex index = root;
    for (const QString& row : path.split(QLatin1Char('.'))) {
        bool number = false;
        // A part that is not a number, as in "1.x", or a row out of range gives an invalid index.
        index = model.index(row.toInt(&number), 0, index);
        if (!number || !index.isValid())
            return {};
    }
    return index;
}

QString selectedRows(const QAbstractItemView& view) {
    std::vector<std::vector<int>> rows;
    if (view.selectionModel())
        for (const QModelIndex& index : view.selectionModel()->selectedRows()) {
            std::vector<int> path;
            // The row numbers are collected from the view's root down, so a row inside the second
            // top-level row gives 1 then its own row.
            for (QModelIndex at = index; at.isValid() && at != view.rootIndex(); at = at.parent())
                path.insert(path.begin(), at.row());
            rows.push_back(std::move(path));
        }
    // Sorting the number vectors orders nested rows by their path, so "0.2" comes before "1".
    std::sort(rows.begin(), rows.end());
    QStringList paths;
    for (const auto& path : rows) {
        QStringList parts;
        for (int row : path)
            parts << QString::number(row);
        paths << parts.join(QLatin1Char('.'));
    }
    return paths.join(QLatin1Char(' '));
}

} // namespace

std::unique_ptr<WidgetProbe> WidgetProbe::fromEnvironment() {
    const QString path = qEnvironmentVariable("TANDREL_WIDGET_PROBE");
    // No probe unless the variable is set.
    if (path.isEmpty())
        return nullptr;
    auto* server = new QLocalServer;
    // Removes a leftover socket with the same name so that listen can succeed.
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        qWarning("The widget probe cannot listen on %s: %s", qPrintable(path),
                 qPrintable(server->errorString()));
        delete server;
        return nullptr;
    }
    // The constructor is private, so the pointer is built with new here rather than through
    // make_unique.
    return std::unique_ptr<WidgetProbe>(new WidgetProbe(server));
}

WidgetProbe::WidgetProbe(QLocalServer* server) : server_(server) {
    // The server becomes the probe's child and is deleted with it.
    server_->setParent(this);
    connect(server_, &QLocalServer::newConnection, this, &WidgetProbe::serve);
    // The application-wide filter sees drag events sent to every widget.
    qApp->installEventFilter(this);
}

WidgetProbe::~WidgetProbe() {
    qApp->removeEventFilter(this);
}

void WidgetProbe::serve() {
    // Takes every connection waiting at once, not only the first.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Each socket deletes itself once its client disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // Only complete lines are answered; a partial line stays buffered until its newline
            // arrives.
            while (socket->canReadLine()) {
                const QString request = QString::fromUtf8(socket->readLine()).trimmed();
                socket->write(answer(request).toUtf8() + '\n');
            }
        });
    }
}

QString WidgetProbe::answer(const QString& request) const {
    const QString verb = request.section(QLatin1Char(' '), 0, 0);
    const QString path = request.section(QLatin1Char(' '), 1, 1);
    // Everything after the second word, spaces included, so an item's text can contain spaces.
    const QString rest = request.section(QLatin1Char(' '), 2);
    const QString none = QStringLiteral("none");
    if (verb == QLatin1String("drag"))
        return dragAt_ ? QStringLiteral("over %1 %2").arg(dragAt_->x()).arg(dragAt_->y()) : none;
    if (verb == QLatin1String("menu")) {
        // Not before the display shows the pop-up: a click sent as soon as Qt opened it can reach the
        // display first and land on the window beneath, which closes the pop-up unchosen.
        QWidget* popup = QApplication::activePopupWidget();
        const bool shown = popup && popup->windowHandle() && popup->windowHandle()->isExposed();
        // For "menu" the text starts right after the verb, since this request has no path.
        return shown ? probeRect(*popup, itemRect(*popup, request.section(QLatin1Char(' '), 1))) : none;
    }
    QWidget* widget = shownWidget(path);
    if (!widget)
        return none;
    auto* view = qobject_cast<QAbstractItemView*>(widget);
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    if (verb == QLatin1String("rect")) {
        // Every scroll area enclosing the widget scrolls it into sight before its rectangle is
        // measured.
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up))
                scroll->ensureWidgetVisible(widget);
        // Only the widget's visible part is measured, so a clipped widget answers with its shown
        // rectangle.
        return probeRect(*widget, onScreen(*widget, widget->visibleRegion().boundingRect()));
    }
    if (verb == QLatin1String("size"))
        return QStringLiteral("%1 %2").arg(widget->width()).arg(widget->height());
    if (verb == QLatin1String("item"))
        return probeRect(*widget, itemRect(*widget, rest));
    if (verb == QLatin1String("text"))
        return shownText(*widget);
    // The remaining requests need an item view with a model.
    if (!model)
        return none;
    if (verb == QLatin1String("row"))
        return probeRect(*widget, indexRect(*view, indexAt(*model, rest, view->rootIndex())));
    if (verb == QLatin1String("rows"))
        return QString::number(model->rowCount(view->rootIndex()));
    if (verb == QLatin1String("selected"))
        return selectedRows(*view);
    return none;
}

bool WidgetProbe::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (auto* widget = qobject_cast<QWidget*>(watched))
            dragAt_ = widget->mapToGlobal(static_cast<QDropEvent*>(event)->position().toPoint());
        break;
    case QEvent::DragLeave:
    case QEvent::Drop:
        // A drop or a drag leaving a widget clears the position, so "drag" answers "none" again.
        dragAt_.reset();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tandrel
