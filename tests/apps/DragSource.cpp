// A small X client for the controller's end-to-end tests, doing what a file manager and a screen
// grabber would: `drag <file>...` shows a window titled "Drag Source" that starts a drag of the
// files' URLs when pressed (the test moves the pointer with xdotool), says on its output when the
// drag started ("dragging") and which action the window under the pointer accepts ("accepts 1":
// copy) and when the drag ended ("dropped"), then stays until it is ended (the target reads the
// dragged data from it); `shot <png>` saves the whole screen.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <string>

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class DragSourceWindow final : public QWidget {
public:
    explicit DragSourceWindow(QList<QUrl> urls) : urls_(std::move(urls)) {
        setWindowTitle(QStringLiteral("Drag Source"));
        // A strip at the bottom of the screen, below the windows under test.
        const QRect screen = QApplication::primaryScreen()->geometry();
        setGeometry(screen.right() - 160, screen.bottom() - 30, 160, 30);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls_);
        drag->setMimeData(data);
        connect(drag, &QDrag::actionChanged, this,
                [](Qt::DropAction action) { say("accepts " + std::to_string(int(action))); });
        say("dragging");
        drag->exec(Qt::CopyAction);
        // The target still reads the files' URLs from this program after the drop: it stays until
        // it is ended.
        say("dropped");
    }

private:
    QList<QUrl> urls_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("shot"))
        return QApplication::primaryScreen()->grabWindow(0).save(arguments[1]) ? 0 : 1;
    if (arguments.size() < 2 || arguments[0] != QLatin1String("drag"))
        return 2;
    QList<QUrl> urls;
    for (const QString& file : arguments.mid(1))
        urls.push_back(QUrl::fromLocalFile(file));
    DragSourceWindow window(urls);
    window.show();
    return application.exec();
}
