#pragma once
// For the end-to-end tests: where the controller's widgets are on the screen, asked by objectName over
// a local socket. Off unless the environment names the socket (TANDREL_WIDGET_PROBE); nothing an
// operator meets. One request a line, one answer a line:
//   rect <path>              "x y w h" on the screen of the shown part of the widget at <path>
//                            (scrolled into sight)
//   size <path>              "w h", the whole size of that widget, shown or cut off
//   item <path> <text>       the item, action or tab whose text is <text> inside that widget
//   row <path> <row>         a row of that item view: "2" the third, "1.0" the first inside the second
//   rows <path>              how many top-level rows that item view has
//   selected <path>          its selected rows, as above, ascending
//   text <path>              the text it shows (label, field, button, pop-up's choice)
//   menu <text>              the item whose text is <text> in the shown pop-up (menu or list)
//   drag                     "over <x> <y>", where a drag last moved over a widget, until it ends
// A <path> is objectNames joined by '/', each a descendant of the one before; a window is also named
// by its title ("Show/slideListOutline"). "none" answers a
// request whose widget is not shown, or whose place another window covers.
#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>

class QLocalServer;

namespace tandrel {

class WidgetProbe final : public QObject {
public:
    // The probe the environment asks for; none when it asks for none or the socket cannot be made.
    static std::unique_ptr<WidgetProbe> fromEnvironment();
    ~WidgetProbe() override;

    // The answer to one request line.
    QString answer(const QString& request) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WidgetProbe(QLocalServer* server);
    void serve();

    QLocalServer* server_;
    // Where a drag last moved over a widget, until its drop or its end.
    std::optional<QPoint> dragAt_;
};

} // namespace tandrel
