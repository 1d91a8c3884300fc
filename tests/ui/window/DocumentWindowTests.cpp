// The document window: the selection it starts from, a compositor per selection change heard by
// every pane, the way panes find their document, the show commands, the online state across
// windows, the inspector toggles and the arrow keys between the lists.
#include "WindowFixture.h"

#include "model/Composition.h"
#include "model/Cue.h"
#include "model/CueMark.h"
#include "model/Slide.h"
#include "model/records/CueMarkState.h"
#include "model/records/SlideState.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/window/DocumentPanes.h"
#include "ui/window/DocumentToolbar.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QToolButton>

namespace tandrel::test {
namespace {

// Counts the compositor changes it hears, and whether its parent pane had heard it first.
class ProbePane final : public DocumentPane {
public:
    using DocumentPane::DocumentPane;
    // Counts before passing on to the base, so the count already includes this change while the
    // base handles it.
    void compositorDidChange() override {
        ++changes;
        DocumentPane::compositorDidChange();
    }
    int changes = 0;
};

// The probe sits under a plain QWidget child rather than directly under the parent pane, and the
// parent records the probe's count each time it hears a change, which shows the order in which the
// two hear it.
class ParentPane final : public DocumentPane {
public:
    // Both the intermediate widget and the probe are owned by this pane through Qt parenting.
    explicit ParentPane(QWidget* parent) : DocumentPane(parent), probe(new ProbePane(new QWidget(this))) {}
    void compositorDidChange() override {
        heardBeforeChild.push_back(probe->changes);
        DocumentPane::compositorDidChange();
    }
    ProbePane* probe;
    std::vector<int> heardBeforeChild;
};

TEST_F(WindowTest, TheInitialSelectionIsTheLastSelectedItemElseTheFirstGroup) {
    auto window = makeWindow();

    // Selecting a player and then nothing: the document still remembers the player, and receiving
    // the document restores it.
    auto remembered = makeDocument(2);
    remembered->setSelectedPlayer(remembered->scene()->groups()[1]->players()[0]);
    remembered->setSelectedPlayer(nullptr);
    window->setDocument(remembered);
    EXPECT_EQ(remembered->selectedPlayer(), remembered->scene()->groups()[1]->players()[0]);

    // A document with no remembered selection gets its first group selected, a compositor for it,
    // and its scene made current.
    auto fresh = makeDocument(2);
    window->setDocument(fresh);
    EXPECT_EQ(fresh->selectedPlayer(), fresh->scene()->groups()[0]);
    ASSERT_TRUE(window->compositor());
    EXPECT_EQ(window->compositor()->player(), fresh->scene()->groups()[0]);
    EXPECT_EQ(current.scene(), fresh->scene()) << "receiving a document makes its scene current";

    // The compositor count before the empty document, to show that none is built for it.
    const auto made = compositors.size();
    auto empty = makeDocument(0);
    int posted = 0;
    // Counts the selection-change notifications the empty document posts while a second window
    // receives it.
    ScopedObserver counter(std::string(SceneDocument::selectedPlayerDidChangeNotification), empty,
                           [&](const Notification&) { ++posted; });
    auto second = makeWindow();
    second->setDocument(empty);
    // With no groups nothing is selected, nothing is posted and no compositor exists.
    EXPECT_EQ(empty->selectedPlayer(), nullptr);
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(second->compositor(), nullptr);
    EXPECT_EQ(compositors.size(), made);
}

TEST_F(WindowTest, EverySelectionChangeBuildsACompositorThatEveryPaneHears) {
    auto window = makeWindow();
    // Placed in the player inspector container before the document arrives, so it hears every
    // compositor change from then on.
    auto* parent = new ParentPane(window->inspector().container(InspectorPane::player));
    auto document = makeDocument(1, 2);
    window->setDocument(document);
    // Baselines taken after setDocument, which has already built one compositor and told the
    // panes.
    const auto before = compositors.size();
    const int heard = parent->probe->changes;

    // Two posts with no actual change of selection.
    for (int post = 0; post < 2; ++post)
        NotificationCenter::defaultCenter().post(SceneDocument::selectedPlayerDidChangeNotification,
                                                 document.get());

    EXPECT_EQ(compositors.size(), before + 2) << "the same item still gets a new compositor";
    EXPECT_EQ(window->compositor(), compositors.back());
    EXPECT_EQ(parent->probe->changes, heard + 2);
    // At the second post the parent saw the probe's count from the first post only, so the probe
    // had not yet heard the second.
    EXPECT_EQ(parent->heardBeforeChild.back(), heard + 1) << "the parent refreshes before its children";

    // A real selection change: the compositor, the first inspector segment and the preview caption
    // all follow the selected player.
    document->setSelectedPlayer(document->scene()->groups()[0]->players()[1]);
    EXPECT_EQ(window->compositor()->player(), document->scene()->groups()[0]->players()[1]);
    EXPECT_EQ(window->toolbarItems().inspectorControl()->label(0), QStringLiteral("Player"));
    EXPECT_TRUE(window->preview().caption().contains(
        QString::fromStdString(document->scene()->groups()[0]->players()[1]->name())));
}

// The inspector panes' headings name what they show, as the toolbar's control does: a group, a cue.
TEST_F(WindowTest, TheInspectorHeadingsNameWhatThePanesShow) {
    auto window = makeWindow();
    // One group, one player and one cue.
    auto document = makeDocument(1, 1, 1);
    window->setDocument(document);
    EXPECT_EQ(window->inspector().title(InspectorPane::player), QStringLiteral("Group"));
    EXPECT_EQ(window->inspector().title(InspectorPane::item), QStringLiteral("Slide"));

    auto composition = document->scene()->groups()[0]->composition();
    // A cue mark at the top of the composition, selected in the newest compositor; the posted
    // current-item notification is what switches the heading and toolbar segment 2 to "Cue".
    auto mark = composition->insertCueMark("cue0", CueMarkState{}, 0, nullptr);
    compositors.back()->selected = {mark};
    NotificationCenter::defaultCenter().post(WindowCompositor::currentItemDidChangeNotification,
                                             compositors.back().get());
    EXPECT_EQ(window->inspector().title(InspectorPane::item), QStringLiteral("Cue"));
    EXPECT_EQ(window->toolbarItems().inspectorControl()->label(2), QStringLiteral("Cue"));
}

TEST_F(WindowTest, PanesFindTheirDocumentOnlyInsideADocumentWindow) {
    auto window = makeWindow();
    auto document = makeDocument(1);
    window->setDocument(document);
    // The slide list inside the window reaches the window's document and the window as its
    // controller.
    EXPECT_EQ(sceneDocument(window->slideList()), document);
    EXPECT_EQ(sceneDocumentController(window->slideList()), window.get());

    // A pane with no parent finds no document, and one inside a plain QMainWindow finds no
    // controller.
    DocumentPane loose;
    EXPECT_EQ(sceneDocument(loose), nullptr);
    QMainWindow plain;
    auto* inPlainWindow = new DocumentPane(&plain);
    EXPECT_EQ(sceneDocumentController(*inPlainWindow), nullptr);

    // Nothing is cached: a pane moved into another window finds that window's document.
    auto other = makeWindow();
    auto otherDocument = makeDocument(1);
    other->setDocument(otherDocument);
    // Reparenting into the other window is enough for the lookup to return that window's document.
    inPlainWindow->setParent(other.get());
    EXPECT_EQ(sceneDocument(*inPlainWindow), otherDocument);
}

TEST_F(WindowTest, PlayPauseAndTheSpecialTracksActOnEveryGroup) {
    auto window = makeWindow();
    auto document = makeDocument(2, 2);
    window->setDocument(document);
    const auto& groups = document->scene()->groups();
    // Mixed state: one group paused, one playing.
    groups[0]->setIsPlaying(false);
    groups[1]->setIsPlaying(true);

    // With any group playing the toggle pauses every group, and the play button is checked when
    // nothing plays; the second toggle plays them all.
    window->perform(DocumentCommand::togglePlayPause);
    EXPECT_FALSE(groups[0]->isPlaying());
    EXPECT_FALSE(groups[1]->isPlaying());
    EXPECT_TRUE(window->toolbarItems().playButton()->isChecked()) << "the button shows nothing plays";
    window->perform(DocumentCommand::togglePlayPause);
    EXPECT_TRUE(groups[0]->isPlaying());
    EXPECT_TRUE(groups[1]->isPlaying());

    // The ID command sets "/id" on every group and marks the ID segment, 0, and the ID button.
    window->perform(DocumentCommand::selectIDTrack);
    for (const auto& group : groups)
        EXPECT_EQ(group->trackID(), "/id");
    EXPECT_EQ(window->toolbarItems().trackControl()->selectedSegment(), 0);
    EXPECT_TRUE(window->toolbarItems().idButton()->isChecked());

    // One player showing the track is enough to send every group back to normal playback.
    groups[0]->setTrackID("");
    // Both groups are cleared and only the second player of the second group is left on "/id".
    groups[1]->setTrackID("");
    groups[1]->players()[1]->setTrackID("/id");
    // That one player is enough: the command clears the track of every player in every group and
    // unchecks the ID button.
    window->perform(DocumentCommand::selectIDTrack);
    for (const auto& group : groups)
        for (const auto& player : group->players())
            EXPECT_EQ(player->trackID(), "");
    EXPECT_FALSE(window->toolbarItems().idButton()->isChecked());
}

TEST_F(WindowTest, NextAndPreviousSlideWrapAndStartFromTheEnds) {
    auto window = makeWindow();
    auto document = makeDocument(1);
    window->setDocument(document);
    auto group = document->scene()->groups()[0];
    auto composition = group->composition();
    // Adds slides to the first group's composition until it holds three, whatever the document
    // started with.
    for (int slide = 1; composition->slides().size() < 3; ++slide)
        composition->insertSlide("S" + std::to_string(slide), SlideState{}, composition->items().size(),
                                 nullptr);
    // The newest compositor is the one the window uses; its current slide is set by hand below.
    auto& compositor = *compositors.back();

    window->perform(DocumentCommand::goPreviousSlide);
    EXPECT_EQ(group->slideNumber(), 3) << "no current slide: previous goes to the last";
    // The group's slide number is now 3, yet next still goes to the first slide: the compositor's
    // current slide, still unset, is what counts.
    window->perform(DocumentCommand::goNextSlide);
    EXPECT_EQ(group->slideNumber(), 1) << "no current slide: next goes to the first";

    // Current on the first slide, previous wraps to slide 3; from the second slide, next goes to
    // slide 3.
    compositor.current = composition->slides()[0];
    window->perform(DocumentCommand::goPreviousSlide);
    EXPECT_EQ(group->slideNumber(), 3) << "previous on the first slide wraps to the last";
    compositor.current = composition->slides()[1];
    window->perform(DocumentCommand::goNextSlide);
    EXPECT_EQ(group->slideNumber(), 3);
}

// Four cues: "2" names an existing cue and is handled, "5" lies past the last cue and "x" is no
// digit, so both are left unhandled.
TEST_F(WindowTest, DigitKeysPerformCuesByPosition) {
    auto window = makeWindow();
    auto document = makeDocument(1, 1, 4);
    window->setDocument(document);
    struct Case {
        Qt::Key key;
        QString text;
        bool handled;
    };
    for (const Case& c :
         {Case{Qt::Key_2, "2", true}, Case{Qt::Key_5, "5", false}, Case{Qt::Key_X, "x", false}}) {
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
        // Ignored beforehand, so isAccepted after sending reports only whether the window accepted
        // the key.
        press.ignore();
        QApplication::sendEvent(window.get(), &press);
        // A key the window does not use goes on to the base class, which leaves it ignored.
        EXPECT_EQ(press.isAccepted(), c.handled) << c.text.toStdString();
    }
}

TEST_F(WindowTest, TurningOnlineMovesTheCurrentSceneAndEveryNetworkButtonFollows) {
    auto first = makeWindow();
    auto second = makeWindow();
    auto firstDocument = makeDocument(1);
    auto secondDocument = makeDocument(1);
    second->setDocument(secondDocument);
    first->setDocument(firstDocument); // the last to receive its document is current

    // updateActions refreshes both windows' actions from the current scene before they are read.
    first->updateActions();
    second->updateActions();
    // The second window is offline: only turnOnline shows, it is enabled, and the network button's
    // online property is false.
    EXPECT_FALSE(second->action(DocumentCommand::turnOffline)->isVisible());
    EXPECT_TRUE(second->action(DocumentCommand::turnOnline)->isVisible());
    EXPECT_TRUE(second->action(DocumentCommand::turnOnline)->isEnabled());
    EXPECT_FALSE(second->toolbarItems().networkButton()->property("online").toBool());

    // Turning the second window online moves the current scene to it, and the first window's
    // button and actions follow too.
    second->action(DocumentCommand::turnOnline)->trigger();
    EXPECT_EQ(current.scene(), secondDocument->scene());
    EXPECT_TRUE(second->action(DocumentCommand::turnOffline)->isVisible());
    EXPECT_FALSE(second->action(DocumentCommand::turnOnline)->isVisible());
    EXPECT_TRUE(second->toolbarItems().networkButton()->property("online").toBool());
    EXPECT_FALSE(first->toolbarItems().networkButton()->property("online").toBool());
    EXPECT_TRUE(first->action(DocumentCommand::turnOnline)->isVisible());

    // Letting go of a document takes its own scene offline, never another window's.
    first->setDocument(nullptr);
    EXPECT_EQ(current.scene(), secondDocument->scene());
    second->setDocument(nullptr);
    // Only when the second window lets go as well does no scene remain current.
    EXPECT_EQ(current.scene(), nullptr);
}

// The brightest fully drawn pixel of an icon (the offline stroke's red aside).
int inkLightness(const QIcon& icon) {
    // The icon is rendered at 32 by 32 pixels and scanned one pixel at a time.
    const QImage image = icon.pixmap(32, 32).toImage();
    int lightest = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Only nearly opaque pixels count, and those whose red exceeds green by 100 or more
            // are skipped; if no pixel qualifies the result stays -1.
            if (pixel.alpha() > 200 && pixel.red() - pixel.green() < 100)
                lightest = std::max(lightest, pixel.lightness());
        }
    return lightest;
}

// The network symbol is drawn in the palette's text colour: light on the dark appearance's toolbar, dark on
// the light one.
TEST_F(WindowTest, TheNetworkSymbolFollowsThePalette) {
    auto window = makeWindow();
    window->setDocument(makeDocument(1));
    window->show();

    // The application palette is saved and restored at the end, so later tests see it unchanged.
    const QPalette original = QApplication::palette();
    // The two palettes differ from the original only in the button colours, with light button text
    // on the dark one and dark text on the light one.
    QPalette dark = original;
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3d));
    dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x74));
    QPalette light = original;
    light.setColor(QPalette::Button, QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::ButtonText, QColor(0x10, 0x10, 0x10));
    light.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x90, 0x90, 0x90));
    auto* button = window->toolbarItems().networkButton();
    for (bool online : {true, false}) {
        // Each network state is checked under both palettes, online first.
        window->action(online ? DocumentCommand::turnOnline : DocumentCommand::turnOffline)->trigger();
        ASSERT_EQ(button->property("online").toBool(), online);
        QApplication::setPalette(dark);
        // processEvents lets the palette change reach the button before its icon is read.
        QApplication::processEvents();
        // The thresholds overlap: the ink must be lighter than 100 on the dark palette and darker
        // than 160 on the light one.
        EXPECT_GT(inkLightness(button->icon()), 100) << (online ? "online" : "offline");
        QApplication::setPalette(light);
        QApplication::processEvents();
        EXPECT_LT(inkLightness(button->icon()), 160) << (online ? "online" : "offline");
    }
    QApplication::setPalette(original);
}

TEST_F(WindowTest, ToolbarButtonsShowSymbolsAndSayTheirNamesInToolTips) {
    auto window = makeWindow();
    window->setDocument(makeDocument(1));
    window->show();
    auto& items = window->toolbarItems();
    // Each button paired with the name expected as both its tool tip and its accessible name.
    const std::pair<QToolButton*, const char*> buttons[] = {
        {items.resetButton(), "Rewind"},
        {items.idButton(), "ID"},
        {items.blankButton(), "Blank"},
        {items.playButton(), "Pause"},
    };
    for (const auto& [button, name] : buttons) {
        SCOPED_TRACE(name);
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->toolTip(), QString::fromLatin1(name));
        EXPECT_EQ(button->accessibleName(), QString::fromLatin1(name));
    }
    // The window's document became current on setDocument, so the network button reads "Online".
    EXPECT_EQ(items.networkButton()->toolTip(), QStringLiteral("Online"));
    // The view pop-up closed shows its choice's symbol alone, as narrow for either choice.
    QComboBox& view = *items.viewPopUp();
    // The width is taken once and compared for both choices, so switching choices must not change
    // the pop-up's width.
    const int viewWidth = view.sizeHint().width();
    for (int choice : {1, 0}) {
        view.setCurrentIndex(choice);
        const QString name = view.itemText(choice);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(view.itemIcon(choice).isNull());
        EXPECT_EQ(view.toolTip(), name);
        EXPECT_EQ(view.accessibleName(), name);
        EXPECT_EQ(view.sizeHint().width(), viewWidth);
        // Narrower than the name plus its icon, which shows that the closed pop-up leaves the
        // words out.
        EXPECT_LT(viewWidth, view.fontMetrics().horizontalAdvance(name) + view.iconSize().width())
            << "the pop-up shows its words";
    }
    // A state change keeps the button's width: the toolbar does not shift.
    const int playWidth = items.playButton()->width();
    window->perform(DocumentCommand::togglePlayPause);
    EXPECT_EQ(items.playButton()->toolTip(), QStringLiteral("Paused"));
    // Only the tool tip changes; the width stays the one measured before the toggle.
    EXPECT_EQ(items.playButton()->width(), playWidth);
}

TEST_F(WindowTest, InspectorPanesToggleOneAtATimeAndCollapseWhenAllHide) {
    auto window = makeWindow();
    window->setDocument(makeDocument(1));
    auto& segments = *window->toolbarItems().inspectorControl();

    // Toggling a hidden pane shows it alone, selects its segment, 1, and checks its action.
    window->perform(DocumentCommand::toggleLayerInspector);
    EXPECT_FALSE(window->inspector().container(InspectorPane::layer)->isHidden());
    EXPECT_TRUE(window->inspector().container(InspectorPane::player)->isHidden());
    EXPECT_EQ(segments.selectedSegment(), 1);
    EXPECT_TRUE(window->action(DocumentCommand::toggleLayerInspector)->isChecked());

    // Toggling the shown pane again hides every pane, collapses the inspector and leaves no
    // segment selected.
    window->perform(DocumentCommand::toggleLayerInspector);
    EXPECT_TRUE(window->inspector().allPanesHidden());
    EXPECT_TRUE(window->isInspectorCollapsed());
    EXPECT_EQ(segments.selectedSegment(), -1);

    // A fully hidden inspector stays hidden when a list asks for its pane.
    window->showInspector(InspectorPane::item);
    EXPECT_TRUE(window->isInspectorCollapsed());

    // The sidebar toggle's title names the action it would take next.
    window->perform(DocumentCommand::togglePlayerList);
    EXPECT_TRUE(window->isPlayerListCollapsed());
    EXPECT_EQ(window->action(DocumentCommand::togglePlayerList)->text(), QStringLiteral("Show Sidebar"));
}

TEST_F(WindowTest, ArrowKeysMoveTheFocusBetweenTheListsWithoutWrapping) {
    auto window = makeWindow();
    window->setDocument(makeDocument(1));
    window->show();
    // The focus starts on the window itself, in none of the lists.
    window->setFocus();
    auto focused = [&] { return window->focusWidget(); };
    auto press = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &event);
    };

    // Right lands on the slide list and shows the item pane; Left then moves one list at a time
    // through the layer and player lists, showing the player pane.
    press(Qt::Key_Right);
    EXPECT_EQ(focused(), window->slideList().outlineView());
    EXPECT_FALSE(window->inspector().container(InspectorPane::item)->isHidden()) << "the slide pane shows";
    press(Qt::Key_Left);
    EXPECT_EQ(focused(), window->layerList().outlineView());
    press(Qt::Key_Left);
    EXPECT_EQ(focused(), window->playerList().outlineView());
    EXPECT_FALSE(window->inspector().container(InspectorPane::player)->isHidden());
    // Left from the player list keeps the focus there rather than wrapping to the slide list.
    press(Qt::Key_Left);
    EXPECT_EQ(focused(), window->playerList().outlineView());
}

// The preview's caption names the slide that plays, also for an item that never stored a slide number,
// and follows the compositor to the next slide.
TEST_F(WindowTest, PreviewCaptionNamesTheSlideThatPlays) {
    auto window = makeWindow();
    auto document = makeDocument(1);
    auto composition = document->scene()->groups()[0]->composition();
    // The slides are inserted before the document reaches the window, and the group has never
    // stored a slide number.
    for (const char* slide : {"S1", "S2"})
        composition->insertSlide(slide, SlideState{}, composition->items().size(), nullptr);
    window->setDocument(document);
    auto compositor = compositors.back();
    ASSERT_FALSE(compositor->player()->slideNumber());

    // The caption follows the compositor's current slide once the current-slide notification is
    // posted from the compositor's sender.
    compositor->current = composition->slides()[0];
    NotificationCenter::defaultCenter().post(WindowCompositor::currentSlideDidChangeNotification,
                                             compositor->notificationSender());
    EXPECT_TRUE(window->preview().caption().endsWith(QStringLiteral("Slide 1")))
        << window->preview().caption().toStdString();
    // Moving current to the second slide and posting again updates the caption to "Slide 2".
    compositor->current = composition->slides()[1];
    NotificationCenter::defaultCenter().post(WindowCompositor::currentSlideDidChangeNotification,
                                             compositor->notificationSender());
    EXPECT_TRUE(window->preview().caption().endsWith(QStringLiteral("Slide 2")));
}

} // namespace
} // namespace tandrel::test
