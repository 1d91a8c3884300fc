#pragma once
// A view whose mouse hits all belong to another view, its destination: every press, release, move,
// double-click and wheel turn over it or its children goes to the destination instead, wherever it
// lands. Without a destination it is transparent to the mouse, so the views behind it get the hits.
#include <QPointer>
#include <QWidget>

namespace tandrel {

class HitForwardingView final : public QWidget {
public:
    explicit HitForwardingView(QWidget* parent = nullptr);

    QWidget* hitDestination() const { return destination_; }
    void setHitDestination(QWidget* destination);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool forward(QEvent* event);
    void watch(QObject* child);

    QPointer<QWidget> destination_;
};

} // namespace tandrel
