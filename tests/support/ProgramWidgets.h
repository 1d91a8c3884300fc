#pragma once
// For end-to-end tests of the controller: asks the running program where its widgets are, over the
// local socket it opens when started with TANDREL_WIDGET_PROBE naming it (see
// ui/shell/WidgetProbe.h for the requests), and clicks, selects and drags there with xdotool, each
// step waiting for the program to show it took effect, for as long as the program works towards it.
#include "support/Eventually.h"
#include "support/ProgramProgress.h"
#include "support/XdoTool.h"

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tandrel {

class ProgramWidgets {
public:
    // `socketPath`: where the program answers; `display`: the X display it shows on; `program`: the
    // process it runs in, whose work the waits watch.
    ProgramWidgets(QString socketPath, QString display, const QProcess& program)
        : path_(std::move(socketPath)), display_(std::move(display)), program_(program) {}
    ProgramWidgets(const ProgramWidgets&) = delete;
    ProgramWidgets& operator=(const ProgramWidgets&) = delete;
    ~ProgramWidgets() { disconnect(); }

    const QString& path() const { return path_; }

    // The program's answer to one request; empty when it did not answer (not started yet, gone, or
    // standing still). A program busy elsewhere on a loaded machine answers late: it is waited for
    // while it works.
    const QString& lastAnswer() const { return lastAnswer_; }
    QString ask(const QString& request) {
        lastAnswer_ = QStringLiteral("no answer from ") + path_;
        if (socket_ < 0 && !connectToProgram())
            return {};
        const std::string line = request.toStdString() + '\n';
        if (::send(socket_, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) {
            disconnect();
            return {};
        }
        std::string answer;
        bool closed = false;
        const long long pid = program_.processId();
        const bool complete = bool(eventuallyWhileProgressing(
            [&] {
                pollfd ready{socket_, POLLIN, 0};
                if (::poll(&ready, 1, 100) <= 0)
                    return false;
                char bytes[512];
                const ssize_t got = ::recv(socket_, bytes, sizeof bytes, 0);
                closed = got <= 0;
                if (!closed)
                    answer.append(bytes, std::size_t(got));
                return closed || answer.find('\n') != std::string::npos;
            },
            [&] { return processCpuTime(pid); }));
        if (!complete || closed) {
            // A late answer would be taken for the next request's: start afresh.
            disconnect();
            return {};
        }
        lastAnswer_ = QString::fromStdString(answer.substr(0, answer.find('\n')));
        return lastAnswer_;
    }

    // Where the shown widget at `path` (objectNames joined by '/') is on the screen; empty when
    // it is not shown.
    QRect rect(const QString& path) { return parseRect(ask(QStringLiteral("rect ") + path)); }
    // Whether the widget at `path` is shown whole, none of it cut off by the panes or scroll areas
    // around it (scrolled into sight first).
    bool shownWhole(const QString& path) {
        const QRect shown = rect(path);
        const QStringList size = ask(QStringLiteral("size ") + path).split(QLatin1Char(' '));
        return !shown.isEmpty() && size.size() == 2 &&
               shown.size() == QSize(size[0].toInt(), size[1].toInt());
    }
    // The item, action, tab or button labelled `text` inside the widget at `path`.
    QRect item(const QString& path, const QString& text) {
        return parseRect(ask(QStringLiteral("item %1 %2").arg(path, text)));
    }
    // A row of the item view at `path`, scrolled into sight: "2" is the third top-level row, "1.0" the
    // first row inside the second.
    QRect row(const QString& path, const QString& row) {
        return parseRect(ask(QStringLiteral("row %1 %2").arg(path, row)));
    }
    QRect row(const QString& path, int row) { return this->row(path, QString::number(row)); }
    // The item labelled `text` in the pop-up menu or list shown now.
    QRect menuItem(const QString& text) { return parseRect(ask(QStringLiteral("menu ") + text)); }
    // How many top-level rows the item view at `path` has; -1 when it is not shown.
    int rowCount(const QString& path) {
        bool number = false;
        const int count = ask(QStringLiteral("rows ") + path).toInt(&number);
        return number ? count : -1;
    }
    // The selected rows of the item view at `path`, ascending, e.g. "1 2" or "1.0".
    QString selectedRows(const QString& path) { return ask(QStringLiteral("selected ") + path); }
    QString text(const QString& path) { return ask(QStringLiteral("text ") + path); }
    // Where a drag last moved over the program's widgets; none when no drag is on.
    std::optional<QPoint> dragPosition() {
        const QStringList words = ask(QStringLiteral("drag")).split(QLatin1Char(' '));
        if (words.size() != 3 || words[0] != QLatin1String("over"))
            return std::nullopt;
        return QPoint(words[1].toInt(), words[2].toInt());
    }

    // What a wait sees of the program: the CPU time it spent and its last answer. A loaded machine can
    // keep a program that just showed its window from answering for a long while.
    std::string progress() const {
        return "program " + processCpuTime(program_.processId()) +
               ", its answer: " + lastAnswer_.toStdString();
    }

    // Clicks the middle of what `where` answers (e.g. `[&] { return widgets.rect("addButton"); }`) once
    // the program shows it; fails when it never does.
    ::testing::AssertionResult clickOn(const std::function<QRect()>& where, const char* button = "1") {
        QRect place;
        if (auto shown = programReaches([&] { return !(place = where()).isEmpty(); }); !shown)
            return shown << " (not shown)";
        xdotool({QStringLiteral("mousemove"), QString::number(place.center().x()),
                 QString::number(place.center().y()), QStringLiteral("click"), QString::fromLatin1(button)},
                display_);
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult clickWidget(const QString& path, const char* button = "1") {
        return clickOn([&] { return rect(path); }, button) << " widget " << path.toStdString();
    }
    ::testing::AssertionResult clickItem(const QString& path, const QString& text, const char* button = "1") {
        return clickOn([&] { return item(path, text); }, button)
               << " item " << text.toStdString() << " of " << path.toStdString();
    }
    ::testing::AssertionResult clickRow(const QString& view, const QString& row, const char* button = "1") {
        return clickOn([&] { return this->row(view, row); }, button)
               << " row " << row.toStdString() << " of " << view.toStdString();
    }
    ::testing::AssertionResult clickRow(const QString& view, int row, const char* button = "1") {
        return clickRow(view, QString::number(row), button);
    }
    // Clicks the item labelled `text` of the pop-up menu or list once it shows.
    ::testing::AssertionResult clickMenuItem(const QString& text) {
        return clickOn([&] { return menuItem(text); }) << " menu item " << text.toStdString();
    }
    // Clicks a row of the item view `view` ("2", or "1.0" inside a section) until the view shows it
    // alone selected (the first click after a drop from another program, or one that lands as a menu
    // closes, is lost). A click is repeated after a few seconds; the last is waited for while the
    // program works, as a loaded machine may take longer to show any.
    ::testing::AssertionResult selectRow(const QString& view, const QString& row) {
        const auto selected = [&] { return selectedRows(view) == row; };
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (auto clicked = clickRow(view, row); !clicked)
                return clicked;
            if (attempt < 2 ? eventually(selected, std::chrono::seconds(5)) : bool(programReaches(selected)))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "row " << row.toStdString() << " of " << view.toStdString()
                                             << " not selected: " << selectedRows(view).toStdString();
    }
    ::testing::AssertionResult selectRow(const QString& view, int row) {
        return selectRow(view, QString::number(row));
    }

    // Drags with the first button from `from` to `to` inside the program, as a drag and drop, and
    // lets go only once the program says the drag is over `to`; then waits for the drop. The pointer
    // jumps straight to `to`, so the drag starts there: a drag's first position over a place that
    // refuses it (its own row) can hold back the positions after it.
    ::testing::AssertionResult dragAndDrop(QPoint from, QPoint to) {
        // Where the row to drag was just clicked, the pointer may stand at `from` already.
        movePointer(from, display_);
        // Each move to a point the one before was not.
        auto moveTo = [this](QPoint at) {
            xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                     QString::number(at.y())},
                    display_);
        };
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}, display_);
        bool started = false;
        int nudge = 0;
        const auto arrived = programReaches([&] {
            moveTo(to + QPoint(nudge++ % 2, 0));
            const auto at = dragPosition();
            started = started || at.has_value();
            return at && (*at - to).manhattanLength() <= 2;
        });
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}, display_);
        if (!arrived)
            return ::testing::AssertionFailure()
                   << (started ? "the drag did not reach its target: " : "the drag did not start: ")
                   << arrived.message();
        if (auto ended = programReaches([&] { return !dragPosition(); }); !ended)
            return ::testing::AssertionFailure() << "the drag did not end: " << ended.message();
        return ::testing::AssertionSuccess();
    }

    static QRect parseRect(const QString& answer) {
        const QStringList words = answer.split(QLatin1Char(' '));
        if (words.size() != 4)
            return {};
        return QRect(words[0].toInt(), words[1].toInt(), words[2].toInt(), words[3].toInt());
    }

private:
    // Waits for `condition` for as long as the program works towards it (see ProgramProgress.h).
    template <class Condition>::testing::AssertionResult programReaches(Condition condition) {
        return eventuallyWhileProgressing(condition, [this] { return progress(); });
    }
    bool connectToProgram() {
        const std::string name = path_.toStdString();
        sockaddr_un address{};
        if (name.empty() || name.size() >= sizeof address.sun_path)
            return false;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket_ >= 0 &&
            ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return true;
        disconnect();
        return false;
    }
    void disconnect() {
        if (socket_ >= 0)
            ::close(socket_);
        socket_ = -1;
    }

    QString path_;
    QString display_;
    const QProcess& program_;
    int socket_ = -1;
    // For failure messages: why the last request found nothing.
    QString lastAnswer_;
};

} // namespace tandrel
