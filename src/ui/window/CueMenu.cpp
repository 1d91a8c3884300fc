/*
 * Keeps a menu's cue entries in step with a scene's cue list, and draws the network button's
 * icons. updateCueMenu finds the marker entry and retitles the entries after it in place. It then
 * either deletes the surplus entries or appends new ones, and only the appended entries get a new
 * triggered connection. Both icons come from one painter routine that draws the offline state with
 * dimmer ink and a red stroke.
 */
#include "ui/window/CueMenu.h"

#include "model/Cue.h"
#include "ui/controls/QtText.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace tandrel {

namespace {

QIcon sparkleIcon() {
    return QIcon::fromTheme(QStringLiteral("starred"), QIcon::fromTheme(QStringLiteral("emblem-favorite")));
}

// A quarter-circle fan of arcs in the palette's text colour (theme icons keep their own colour, which
// may be the toolbar's), struck through in red when offline.
QIcon drawnNetworkIcon(bool offline, const QPalette& palette) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The Disabled colour group gives the offline arcs the palette's dimmed button text.
    const QColor ink = palette.color(offline ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
    QPen pen(ink, 3, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    for (int radius : {8, 15, 22})
        painter.drawArc(QRectF(16 - radius, 28 - radius, 2 * radius, 2 * radius), 50 * 16, 80 * 16);
    painter.setBrush(pen.color());
    painter.drawEllipse(QPointF(16, 26), 2.5, 2.5);
    if (offline) {
        painter.setPen(QPen(QColor(0xff, 0x3b, 0x30), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(5, 5), QPointF(27, 27));
    }
    return QIcon(pixmap);
}

} // namespace

void updateCueMenu(QMenu& menu, const std::vector<std::shared_ptr<Cue>>& cues,
                   const std::function<void(QAction*)>& addExistingCue) {
    const QList<QAction*> actions = menu.actions();
    // Without a marker, `first` equals the entry count, so nothing is reused and every cue is
    // appended at the menu's end.
    qsizetype first = actions.size();
    for (qsizetype index = 0; index < actions.size(); ++index)
        if (actions[index]->objectName() == QLatin1String(cueMenuMarkerName)) {
            first = index + 1;
            break;
        }
    std::size_t cue = 0;
    // Reused entries keep their earlier connection, which passes the action itself, so new text
    // and data are enough to make them stand for the new cue.
    for (qsizetype index = first; index < actions.size(); ++index, ++cue) {
        if (cue == cues.size()) {
            // This removes entries from the back. For example, five entries after the marker and
            // three cues lose the fourth and fifth. deleteLater defers destruction to the event
            // loop.
            for (qsizetype surplus = actions.size() - 1; surplus >= index; --surplus) {
                menu.removeAction(actions[surplus]);
                actions[surplus]->deleteLater();
            }
            return;
        }
        actions[index]->setText(qtTitle(cues[cue]->name()));
        actions[index]->setData(QString::fromStdString(cues[cue]->identifier()));
    }
    for (; cue < cues.size(); ++cue) {
        auto* action = menu.addAction(sparkleIcon(), qtTitle(cues[cue]->name()));
        action->setData(QString::fromStdString(cues[cue]->identifier()));
        // The action is the context object, so the connection ends when the action is destroyed.
        // The callback is copied into the lambda.
        QObject::connect(action, &QAction::triggered, action,
                         [action, addExistingCue] { addExistingCue(action); });
    }
}

QIcon onlineNetworkIcon(const QPalette& palette) {
    return drawnNetworkIcon(false, palette);
}

QIcon offlineNetworkIcon(const QPalette& palette) {
    return drawnNetworkIcon(true, palette);
}

} // namespace tandrel
