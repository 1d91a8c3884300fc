// The cue entries of a menu: kept and retitled, surplus removed, missing ones appended after the
// marker, names shown as typed (an '&' is no shortcut marker there, nor in the cue strip); and the
// window's insert-cue handling of a cue that no longer exists.
#include "WindowFixture.h"

#include "model/Cue.h"
#include "model/CueMark.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/window/CueMenu.h"
#include "ui/window/CueSegmentedControl.h"
#include "ui/window/DocumentToolbar.h"

#include <QMenu>
#include <QToolButton>

namespace tandrel::test {
namespace {

// Each test starts from a menu of two fixed items, the second named as the cue marker, so cue
// entries land after it.
class CueMenuTest : public WindowTest {
protected:
    CueMenuTest() {
        menu.addAction(QStringLiteral("New Cue"));
        menu.addAction(QStringLiteral("Cues"))->setObjectName(QLatin1String(cueMenuMarkerName));
    }
    // The first two actions are the fixed items, so mid(2) holds the cue entries only while the
    // marker stays second.
    QList<QAction*> cueItems() const { return menu.actions().mid(2); }
    // Every update passes a callback that records the triggered action, so a test can check which
    // cue entry reported the choice.
    void update(const std::vector<std::shared_ptr<Cue>>& cues) {
        updateCueMenu(menu, cues, [this](QAction* sender) { chosen.push_back(sender); });
    }

    QMenu menu;
    std::vector<QAction*> chosen;
};

TEST_F(CueMenuTest, EntriesAreKeptRetitledRemovedAndAppended) {
    // The three cues have the identifiers cue0 to cue2 and titles counted from one, so the second
    // entry reads "Cue 2" with data "cue1".
    auto document = makeDocument(0, 0, 3);
    auto& scene = *document->scene();
    update(scene.cues());
    const auto firstItems = cueItems();
    ASSERT_EQ(firstItems.size(), 3);
    EXPECT_EQ(firstItems[1]->text(), QStringLiteral("Cue 2"));
    EXPECT_EQ(firstItems[1]->data().toString(), QStringLiteral("cue1"));
    // Passes when the entry has an icon, or when the theme offers no "starred" icon to give it.
    EXPECT_FALSE(firstItems[1]->icon().isNull() && !QIcon::fromTheme(QStringLiteral("starred")).isNull());

    // With cue0 gone the first two action objects are reused: the first now shows the former
    // second cue, and the surplus third action is removed.
    scene.removeCue("cue0", nullptr);
    update(scene.cues());
    const auto kept = cueItems();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0], firstItems[0]) << "the same item objects, retitled";
    EXPECT_EQ(kept[1], firstItems[1]);
    EXPECT_EQ(kept[0]->text(), QStringLiteral("Cue 2"));
    EXPECT_EQ(kept[0]->data().toString(), QStringLiteral("cue1"));
    EXPECT_EQ(menu.actions().size(), 4) << "the fixed items stay";

    // A separate four-cue document: the two kept actions are retitled and two are appended, and
    // triggering the last reports "cue3" through the recorded callback.
    auto more = makeDocument(0, 0, 4);
    update(more->scene()->cues());
    ASSERT_EQ(cueItems().size(), 4);
    EXPECT_EQ(cueItems()[0], firstItems[0]);
    cueItems()[3]->trigger();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0]->data().toString(), QStringLiteral("cue3"));

    // An empty cue list removes every cue entry and leaves the two fixed items.
    update({});
    EXPECT_EQ(menu.actions().size(), 2);
}

// With no marker nothing already in the menu is removed or retitled: the two cue entries follow
// "Fixed", giving three actions.
TEST_F(CueMenuTest, AMenuWithoutMarkerOnlyGainsEntries) {
    QMenu plain;
    plain.addAction(QStringLiteral("Fixed"));
    auto document = makeDocument(0, 0, 2);
    updateCueMenu(plain, document->scene()->cues(), [](QAction*) {});
    EXPECT_EQ(plain.actions().size(), 3);
    EXPECT_EQ(plain.actions()[0]->text(), QStringLiteral("Fixed"));
}

TEST_F(CueMenuTest, AnAmpersandInACueNameIsShownAsTypedNotTakenForAShortcut) {
    auto document = makeDocument(0, 0, 2);
    document->scene()->renameCue("cue1", "Fin & x", nullptr);
    update(document->scene()->cues());
    // A menu shows its item's text without the shortcut markers.
    EXPECT_EQ(cueItems()[1]->iconText(), QStringLiteral("Fin & x"));

    CueSegmentedControl strip;
    strip.setCues({{"a", "Rock&Roll"}, {"b", "Fin & x"}});
    // A marked button would also answer Alt and the letter after the '&'.
    EXPECT_TRUE(strip.segment(0)->shortcut().isEmpty());
    // One pixel wide, the strip keeps a single segment and sends the second cue to the chevron's
    // menu, which is filled when aboutToShow is emitted.
    strip.resize(1, 30);
    strip.show();
    emit strip.overflowMenu()->aboutToShow();
    ASSERT_FALSE(strip.overflowMenu()->actions().isEmpty());
    EXPECT_EQ(strip.overflowMenu()->actions().back()->iconText(), QStringLiteral("Fin & x"));
}

TEST_F(CueMenuTest, TheWindowFillsItsMenusAndBeepsOnACueThatIsGone) {
    auto window = makeWindow();
    int beeps = 0;
    window->setBeep([&] { ++beeps; });
    // One group, one player and two cues; the aux button's menu holds one fixed item before the
    // two cue entries.
    auto document = makeDocument(1, 1, 2);
    window->setDocument(document);
    QMenu& aux = *window->toolbarItems().addAuxButton()->menu();
    auto auxItems = aux.actions().mid(1);
    ASSERT_EQ(auxItems.size(), 2);
    EXPECT_EQ(window->toolbarItems().cuesControl()->cues().size(), 2u);

    // Choosing an entry inserts a mark for that cue into the first group's composition as one
    // undoable "Add Cue" step.
    auxItems[0]->trigger();
    auto composition = document->scene()->groups()[0]->composition();
    EXPECT_NE(composition->cueMark("cue0"), nullptr);
    EXPECT_EQ(document->undoManager()->undoActionName(), "Add Cue");
    mainThread.queue.drain(); // the turn's undo group closes
    EXPECT_EQ(window->action(DocumentCommand::undo)->text(), QStringLiteral("Undo Add Cue"))
        << "the Undo item follows the undo manager";
    // Undo removes the mark again, the Redo title updates after the next drain, and none of these
    // steps beeps.
    window->perform(DocumentCommand::undo);
    EXPECT_EQ(composition->cueMark("cue0"), nullptr);
    mainThread.queue.drain();
    EXPECT_EQ(window->action(DocumentCommand::redo)->text(), QStringLiteral("Redo Add Cue"));
    EXPECT_EQ(beeps, 0);

    // A stand-alone action whose data names no cue: addExistingCue beeps once and inserts no mark.
    QAction stale;
    stale.setData(QStringLiteral("deleted"));
    window->addExistingCue(stale);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(composition->cueMark("deleted"), nullptr);
}

} // namespace
} // namespace tandrel::test
