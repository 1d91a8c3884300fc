// Both scene file dialogs list a package as the show file it is, not as a folder, and the save
// dialog's button says "Save" while its name field names a package (which it saves over), also when
// it opens on one; its question is asked once at a time, with the keys. No dialog's completion list
// comes up under a question over it. The window's thread looks at nothing the operator browses or names.
#include "app/Alert.h"
#include "document/DocumentFiles.h"
#include "support/QtEventsEventually.h"
#include "support/TemporaryFolder.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/lists/MediaFileDialogs.h"
#include "ui/shell/OpenSceneDialog.h"
#include "ui/shell/QtAlertPresenter.h"
#include "ui/shell/SaveSceneDialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

// Keeps the last question up until the test answers it.
struct HeldAlerts final : AlertPresenter {
    std::vector<Alert> shown;
    Answered waiting;
    void ask(const Alert& alert, Answered answered) override {
        shown.push_back(alert);
        waiting = std::move(answered);
    }
    void answer(std::size_t button) { std::exchange(waiting, nullptr)(button); }
};

class SceneFileDialogTest : public WidgetTestCase {
protected:
    SceneFileDialogTest() {
        for (const fs::path& show : {gala, shows / "UP.TANDRELSCENE"}) {
            fs::create_directories(show / "Media");
            std::ofstream(show / "Scene.plist") << "scene";
        }
        fs::create_directories(shows / "Plain");
    }

    // The kind the dialog's list gives each entry, once it has read them.
    static std::map<std::string, QString> kinds(QFileDialog& dialog, const std::vector<std::string>& names) {
        auto* model = dialog.findChild<QFileSystemModel*>();
        std::map<std::string, QString> found;
        eventuallyInQtEvents([&] {
            for (const auto& name : names)
                found[name] =
                    model->type(model->index(dialog.directory().filePath(QString::fromStdString(name))));
            return std::all_of(found.begin(), found.end(),
                               [](const auto& each) { return !each.second.isEmpty(); });
        });
        return found;
    }

    TemporaryFolder root;
    fs::path shows = root.path() / "Shows";
    fs::path gala = shows / "Gala.tandrelscene";
    HeldAlerts alerts;
};

TEST_F(SceneFileDialogTest, PackagesAreListedAsShowsNotFolders) {
    OpenSceneDialog open;
    open.setDirectory(QString::fromStdString(shows.string()));
    SaveSceneDialog save(nullptr, {"Save Scene", shows, "Untitled.tandrelscene", {}}, alerts);
    for (QFileDialog* dialog : {static_cast<QFileDialog*>(&open), static_cast<QFileDialog*>(&save)}) {
        const auto found = kinds(*dialog, {"Gala.tandrelscene", "UP.TANDRELSCENE", "Plain"});
        EXPECT_EQ(found.at("Gala.tandrelscene"), "Scene");
        EXPECT_EQ(found.at("UP.TANDRELSCENE"), "Scene");
        EXPECT_NE(found.at("Plain"), "Scene");
    }
}

TEST_F(SceneFileDialogTest, TheSaveButtonSaysSaveWhileAPackageIsNamed) {
    SaveSceneDialog dialog(nullptr, {"Save Scene", shows, "Untitled.tandrelscene", {}}, alerts);
    dialog.show();
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* button = dialog.acceptButton();
    ASSERT_TRUE(field && button);
    // The dialog labels the button as it reads what was typed; the label is looked at again once the
    // events that typing brought are done.
    auto reads = [&](const QString& typed, const QString& label) {
        field->setText(typed);
        const bool became =
            eventuallyInQtEvents([&] { return button->text().remove(QLatin1Char('&')) == label; });
        QCoreApplication::processEvents();
        return became && button->text().remove(QLatin1Char('&')) == label;
    };
    // A double-click on a package leaves it selected where it lies, to be saved over.
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_TRUE(list && model);
    const QModelIndex package = model->index(QString::fromStdString(gala.string()));
    list->setCurrentIndex(package);
    emit list->activated(package);
    EXPECT_TRUE(eventuallyInQtEvents([&] {
        return dialog.directory().absolutePath().toStdString() == shows.string() &&
               field->text() == QStringLiteral("Gala.tandrelscene") &&
               button->text().remove(QLatin1Char('&')) == QStringLiteral("Save");
    })) << "the button reads "
        << button->text().toStdString() << " in " << dialog.directory().absolutePath().toStdString();
    EXPECT_TRUE(reads(QStringLiteral("Gala.tandrelscene"), QStringLiteral("Save")));
    EXPECT_TRUE(reads(QStringLiteral("UP.TANDRELSCENE"), QStringLiteral("Save")));
    EXPECT_TRUE(reads(QStringLiteral("Plain"), QStringLiteral("Open"))) << "a folder is entered";
    dialog.reject();
}

// Save As proposes the show's own package where it lies: the button reads "Save" once the dialog has
// read the folder and chosen the package in its list, as it does for a name typed.
TEST_F(SceneFileDialogTest, TheSaveButtonSaysSaveWhenTheDialogOpensOnAPackage) {
    SaveSceneDialog dialog(nullptr, {"Save As", shows, "Gala.tandrelscene", {}}, alerts);
    dialog.show();
    auto* button = dialog.acceptButton();
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_TRUE(button && model);
    auto label = [&] { return button->text().remove(QLatin1Char('&')); };
    EXPECT_TRUE(eventuallyInQtEvents([&] {
        return model->rowCount(model->index(QString::fromStdString(shows.string()))) == 3 &&
               dialog.selectedFiles() == QStringList{QString::fromStdString(gala.string())} &&
               label() == QStringLiteral("Save");
    })) << "the button reads "
        << label().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(label(), QStringLiteral("Save"));
    dialog.reject();
}

// The question to replace a show waits in the dialog without a loop of its own: only Replace chooses the
// show, and an answer that comes after the dialog went chooses nothing.
TEST_F(SceneFileDialogTest, TheQuestionToReplaceAShowIsAnsweredWhileTheDialogWaits) {
    SaveSceneDialog dialog(nullptr, {"Save Scene", shows, "Gala.tandrelscene", {}}, alerts);
    std::optional<std::optional<fs::path>> chosen;
    dialog.ask([&chosen](std::optional<fs::path> file) { chosen = std::move(file); });
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    auto confirm = [&] {
        field->setText(QStringLiteral("Gala.tandrelscene"));
        dialog.accept();
        return eventuallyInQtEvents([&] { return alerts.waiting != nullptr; });
    };
    ASSERT_TRUE(confirm());
    EXPECT_EQ(alerts.shown.back().buttons, (std::vector<std::string>{"Replace", "Cancel"}));
    EXPECT_EQ(alerts.shown.back().defaultButton, 1u) << "Return would replace the show";
    EXPECT_TRUE(dialog.isVisible());
    alerts.answer(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible()) << "Cancel left the dialog";
    EXPECT_FALSE(chosen);

    ASSERT_TRUE(confirm());
    alerts.answer(0);
    EXPECT_TRUE(eventuallyInQtEvents([&] { return chosen.has_value(); }));
    EXPECT_EQ(chosen, std::optional(std::optional(gala)));

    // Asked again, then the dialog goes (its window closed) before the answer.
    chosen.reset();
    dialog.ask([&chosen](std::optional<fs::path> file) { chosen = std::move(file); });
    ASSERT_TRUE(confirm());
    dialog.reject();
    alerts.answer(0);
    EXPECT_TRUE(eventuallyInQtEvents([&] { return chosen.has_value(); }));
    EXPECT_EQ(*chosen, std::nullopt) << "replaced after the dialog went";
}

// While the dialog's question is up, a Return that still reaches its name field (a held key's
// repeats, or one the completion list hands on) asks nothing again; the completion list left up by
// typing closes as the name is taken, so that the question has the keys. Answered, the next Return
// asks anew.
TEST_F(SceneFileDialogTest, ItsQuestionIsAskedOnceAtATimeAndTheCompletionListGivesItTheKeys) {
    SaveSceneDialog dialog(nullptr, {"Save Scene", shows, "Gala.tandrelscene", {}}, alerts);
    dialog.ask([](std::optional<fs::path>) {});
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    QCompleter* completer = field->completer();
    ASSERT_NE(completer, nullptr);
    // Up once the folder is read.
    ASSERT_TRUE(eventuallyInQtEvents([&] {
        completer->setCompletionPrefix(QStringLiteral("Pl"));
        completer->complete();
        return completer->popup()->isVisible();
    }));
    field->setText(QStringLiteral("Gala.tandrelscene"));
    auto pressReturn = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &press);
        QCoreApplication::processEvents();
    };
    pressReturn();
    ASSERT_TRUE(eventuallyInQtEvents([&] { return alerts.shown.size() == 1u; }));
    EXPECT_FALSE(completer->popup()->isVisible()) << "the completion list holds the keys over the question";
    // A repeat, and the button's own accept.
    pressReturn();
    dialog.accept();
    EXPECT_EQ(alerts.shown.size(), 1u) << "asked again while up";
    ASSERT_TRUE(alerts.waiting);
    alerts.answer(1);
    pressReturn();
    EXPECT_TRUE(eventuallyInQtEvents([&] { return alerts.shown.size() == 2u; }))
        << "the question was not asked again once answered";
    EXPECT_TRUE(dialog.isVisible());
    alerts.answer(1);
    dialog.reject();
}

// The question's answer comes from the event loop once its box closed; a Return typed right after the
// answer, before it came, acts on the dialog as the answer leaves it: after Cancel it asks anew, after
// Replace (the show chosen, the dialog gone) it does nothing more.
TEST_F(SceneFileDialogTest, AReturnTypedRightAfterTheQuestionWasAnsweredActsOnTheDialog) {
    // Asks as the controller does, in a box modal to the dialog.
    struct Boxes final : AlertPresenter {
        QWidget* owner = nullptr;
        int asked = 0;
        void ask(const Alert& alert, Answered answered) override {
            ++asked;
            QtAlertPresenter(owner).ask(alert, std::move(answered));
        }
    } boxes;
    QWidget window;
    window.show();
    SaveSceneDialog dialog(&window, {"Save Scene", shows, "Gala.tandrelscene", {}}, boxes);
    boxes.owner = &dialog;
    std::vector<std::optional<fs::path>> chosen;
    dialog.ask([&chosen](std::optional<fs::path> file) { chosen.push_back(std::move(file)); });
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    QApplication::setActiveWindow(&dialog);
    field->setText(QStringLiteral("Gala.tandrelscene"));
    auto typeReturn = [&] { QTest::keyClick(field, Qt::Key_Return); };
    auto question = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
    typeReturn();
    QMessageBox* box = nullptr;
    // Asked once the name's look is back.
    ASSERT_TRUE(eventuallyInQtEvents([&] { return (box = question()) && boxes.asked == 1; }));
    QTest::keyClick(box, Qt::Key_Escape);
    typeReturn();
    EXPECT_TRUE(eventuallyInQtEvents([&] { return boxes.asked == 2; }))
        << "the Return typed right after Cancel asked nothing";

    box = question();
    ASSERT_TRUE(box);
    QAbstractButton* replace = box->buttons().front();
    ASSERT_EQ(replace->text(), QStringLiteral("Replace"));
    replace->click();
    typeReturn();
    EXPECT_TRUE(eventuallyInQtEvents([&] { return !chosen.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(chosen, (std::vector<std::optional<fs::path>>{gala}));
    EXPECT_EQ(boxes.asked, 2) << "the Return typed right after Replace asked again";
    EXPECT_FALSE(dialog.isVisible());
}

// The name in the field is what is saved or opened, though a row of the list stayed selected as it
// was typed (the list lets go of its selection only while the field has the focus).
TEST_F(SceneFileDialogTest, TheNameInTheFieldIsWhatIsSavedOrOpenedWhateverRowStaysSelected) {
    SaveSceneDialog save(nullptr, {"Save Scene", shows, "Untitled.tandrelscene", {}}, alerts);
    OpenSceneDialog open;
    open.setDirectory(QString::fromStdString(shows.string()));
    const struct {
        QFileDialog* dialog;
        QString typed;
        fs::path chosen;
    } cases[] = {{&save, QStringLiteral("Second"), shows / "Second.tandrelscene"},
                 {&open, QStringLiteral("UP.TANDRELSCENE"), shows / "UP.TANDRELSCENE"}};
    for (const auto& [dialog, typed, expected] : cases) {
        SCOPED_TRACE(typed.toStdString());
        std::optional<std::optional<fs::path>> chosen;
        auto tell = [&chosen](std::optional<fs::path> file) { chosen = std::move(file); };
        if (dialog == &save)
            save.ask(tell);
        else
            open.ask(tell);
        auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        auto* model = dialog->findChild<QFileSystemModel*>();
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(list && model && field);
        const QModelIndex row = model->index(QString::fromStdString(gala.string()));
        ASSERT_TRUE(
            eventuallyInQtEvents([&] { return row.isValid() && model->rowCount(row.parent()) == 3; }));
        // A row the name named as it was being typed stays selected as the name goes on while the
        // field has not the focus (a completion list up has it).
        field->setText(typed);
        list->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1) << "the row was let go of as typed";
        static_cast<QDialog*>(dialog)->accept();
        EXPECT_TRUE(eventuallyInQtEvents([&] { return chosen.has_value(); }))
            << alerts.shown.size() << " questions asked, the last: "
            << (alerts.shown.empty() ? std::string() : alerts.shown.back().message);
        EXPECT_EQ(chosen, std::optional(std::optional(expected)));
        if (alerts.waiting)
            alerts.answer(1);
    }
}

// A name typed before the dialog has read its folder finds no match; the listing, arriving once a
// question is over the dialog (on a loaded machine seconds after the name was taken), would bring up
// the matches' list, and a list that is up takes every key: the question's Return went to it and the
// question stayed up. Each file dialog, under its own question (the save dialog's, asked as the
// operator asks it) or a warning: no list comes up, Return answers the question, and the field
// completes again once it is answered.
TEST_F(SceneFileDialogTest, NoCompletionListComesUpUnderAQuestionToTakeItsKeys) {
    QWidget window;
    const QString typed = QString::fromStdString((shows / "Gala").string());
    struct Door {
        const char* name;
        // The dialog, shown on `shows` and not yet read it.
        std::function<QFileDialog*()> open;
        // Puts a question over the dialog, the name typed; answers whether it did.
        std::function<bool(QFileDialog&)> ask;
    };
    auto warning = [](QFileDialog& dialog) {
        auto* box = new QMessageBox(QMessageBox::Warning, QString(), QStringLiteral("Not found."),
                                    QMessageBox::Ok, &dialog);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->open();
        return true;
    };
    std::unique_ptr<QFileDialog> owned;
    const Door doors[] = {
        {"save",
         [&] {
             auto* save =
                 new SaveSceneDialog(&window, {"Save Scene", shows, "Untitled.tandrelscene", {}}, alerts);
             owned.reset(save);
             save->ask([](std::optional<fs::path>) {});
             return save;
         },
         [&](QFileDialog& dialog) {
             // The dialog's own question, as a message box modal to it.
             auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
             QTest::keyClick(field, Qt::Key_Return);
             if (!eventuallyInQtEvents([&] { return !alerts.shown.empty(); }) ||
                 alerts.shown.back().buttons.front() != "Replace")
                 return false;
             QtAlertPresenter(&dialog).ask(alerts.shown.back(), std::exchange(alerts.waiting, nullptr));
             return true;
         }},
        {"open",
         [&] {
             owned = std::make_unique<OpenSceneDialog>(&window);
             owned->setDirectory(QString::fromStdString(shows.string()));
             owned->open();
             return owned.get();
         },
         warning},
        {"add media",
         [&] {
             owned.reset();
             chooseMediaFiles(&window, [](std::vector<fs::path>) {});
             auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("addMediaDialog"));
             if (dialog)
                 dialog->setDirectory(QString::fromStdString(shows.string()));
             return dialog;
         },
         warning},
    };
    window.show();
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        QPointer<QFileDialog> dialog = door.open();
        ASSERT_TRUE(dialog);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_TRUE(field && model && field->completer());
        QCompleter* completer = field->completer();
        // Typed as the operator types, into the dialog in front.
        QApplication::setActiveWindow(dialog);
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, typed);
        ASSERT_FALSE(completer->popup()->isVisible()) << "the folder was read before the name was typed";
        ASSERT_TRUE(door.ask(*dialog));
        auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(question && question->parent() == dialog);
        // The folder read, and every event it brought handled.
        const QModelIndex folder = model->index(QString::fromStdString(shows.string()));
        ASSERT_TRUE(eventuallyInQtEvents([&] { return model->rowCount(folder) == 3; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr)
            << "a completion list came up under the question";

        QTest::keyClick(question->windowHandle(), Qt::Key_Return);
        EXPECT_TRUE(eventuallyInQtEvents([&] { return QApplication::activeModalWidget() != question; }))
            << "Return did not answer the question";
        ASSERT_TRUE(dialog && dialog->isVisible()) << "the question's answer closed the dialog";
        EXPECT_TRUE(field->completer() == completer && completer->widget() == field)
            << "the field completes nothing once answered";
        dialog->reject();
        QCoreApplication::processEvents();
    }
}

// What the operator browses and names is judged by its name where that tells, else looked at on the
// dialog's worker: a folder on a volume that does not answer would hold the window's thread, its keys
// and its cues. The package rules hold all the same, through a link too: a package is saved over
// once confirmed and opened whole, never browsed into.
TEST_F(SceneFileDialogTest, TheWindowsThreadLooksAtNothingTheOperatorBrowsesOrNames) {
    const std::thread::id windowThread = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::string> looked;
    setFileLookWatch([&](const fs::path& path) {
        if (std::this_thread::get_id() != windowThread)
            return;
        std::lock_guard lock(mutex);
        looked.push_back(path.string());
    });
    struct Unwatch {
        ~Unwatch() { setFileLookWatch(nullptr); }
    } unwatch;
    const fs::path link = shows / "Into";
    fs::create_directory_symlink(gala, link);
    auto fieldOf = [](QFileDialog& dialog) {
        return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    };
    auto shown = [](QFileDialog& dialog) {
        return fs::path(dialog.directory().absolutePath().toStdString());
    };

    {
        // Asked to start inside the show, it starts beside it.
        SaveSceneDialog save(nullptr, {"Save As", gala / "Media", "Gala.tandrelscene", {}}, alerts);
        std::optional<std::optional<fs::path>> chosen;
        save.ask([&chosen](std::optional<fs::path> file) { chosen = std::move(file); });
        EXPECT_EQ(shown(save), shows);
        QLineEdit* field = fieldOf(save);
        field->setText(QStringLiteral("Plain"));
        save.accept();
        EXPECT_TRUE(eventuallyInQtEvents([&] { return shown(save) == shows / "Plain"; }))
            << "no folder entered";
        // Reached through a link, the show is left for the folder beside it.
        save.setDirectory(QString::fromStdString((link / "Media").string()));
        EXPECT_TRUE(eventuallyInQtEvents([&] {
            return shown(save) == shows && field->text() == QStringLiteral("Gala.tandrelscene");
        })) << "browsed into "
            << shown(save) << " through a link";
        save.accept();
        ASSERT_TRUE(eventuallyInQtEvents([&] { return alerts.waiting != nullptr; })) << "replaced unasked";
        EXPECT_EQ(alerts.shown.back().buttons.front(), "Replace");
        alerts.answer(0);
        EXPECT_TRUE(eventuallyInQtEvents([&] { return chosen.has_value(); }));
        EXPECT_EQ(chosen, std::optional(std::optional(gala)));
    }
    for (const auto& [typed, expected] : std::vector<std::pair<QString, fs::path>>{
             {QStringLiteral("Gala"), gala}, {QString::fromStdString(link.string()), gala}}) {
        SCOPED_TRACE(typed.toStdString());
        OpenSceneDialog open;
        open.setDirectory(QString::fromStdString(shows.string()));
        std::optional<std::optional<fs::path>> chosen;
        open.ask([&chosen](std::optional<fs::path> file) { chosen = std::move(file); });
        fieldOf(open)->setText(typed);
        open.accept();
        EXPECT_TRUE(eventuallyInQtEvents([&] { return chosen.has_value(); })) << "nothing opened";
        EXPECT_EQ(chosen, std::optional(std::optional(expected)));
        if (!chosen)
            open.reject();
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(looked, std::vector<std::string>{}) << "looked at on the window's thread";
}

} // namespace
} // namespace tandrel
