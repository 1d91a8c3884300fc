#pragma once
// The toolbar's cue control: one segment per cue of the scene, and when they do not all fit, as
// many as fit followed by a chevron whose menu lists the rest. Choosing a cue by segment or menu
// marks it and tells the owner once; clicking the chevron only opens its menu. The marked cue is
// kept by identity, so it stays marked when cues are reordered and goes when it is deleted. Without
// cues a disabled "No Cues" segment shows. Main thread only.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QMenu;
class QToolButton;

namespace tandrel {

class CueSegmentedControl final : public QWidget {
public:
    struct Cue {
        std::string identifier;
        std::string name;
        friend bool operator==(const Cue&, const Cue&) = default;
    };

    explicit CueSegmentedControl(QWidget* parent = nullptr);

    // Told the identifier of each cue the operator chooses.
    std::function<void(const std::string& identifier)> cueChosen;

    const std::vector<Cue>& cues() const { return cues_; }
    void setCues(std::vector<Cue> cues);
    // The marked cue's index among the cues; -1 for none.
    int selectedCueIndex() const;
    // The cue segments shown, then the chevron (when there is one).
    int segmentCount() const;
    QToolButton* segment(int index) const;
    // -1 for none.
    int selectedSegment() const;
    bool hasOverflow() const { return overflow_; }
    QMenu* overflowMenu() const { return menu_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void fit();
    void choose(int cueIndex);
    void fillMenu();

    std::vector<Cue> cues_;
    std::string selectedCue_;
    std::vector<QToolButton*> buttons_;
    QToolButton* chevron_;
    QMenu* menu_;
    QButtonGroup* group_;
    std::size_t shown_ = 0;
    bool overflow_ = false;
};

} // namespace tandrel
