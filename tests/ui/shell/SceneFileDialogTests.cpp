// Both scene file dialogs list a package as the show file it is, not as a folder, and the save
// dialog's button says "Save" while its name field names a package (which it saves over), also when
// it opens on one; its question is asked once at a time, with the keys.
#include "app/Alert.h"
#include "support/QtEventsEventually.h"
#include "support/TemporaryFolder.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/shell/OpenSceneDialog.h"
#include "ui/shell/SaveSceneDialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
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
        QCoreApplication::processEvents();
        return alerts.waiting != nullptr;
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
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_FALSE(completer->popup()->isVisible()) << "the completion list holds the keys over the question";
    // A repeat, and the button's own accept.
    pressReturn();
    dialog.accept();
    EXPECT_EQ(alerts.shown.size(), 1u) << "asked again while up";
    ASSERT_TRUE(alerts.waiting);
    alerts.answer(1);
    pressReturn();
    EXPECT_EQ(alerts.shown.size(), 2u) << "the question was not asked again once answered";
    EXPECT_TRUE(dialog.isVisible());
    alerts.answer(1);
    dialog.reject();
}

} // namespace
} // namespace tandrel
