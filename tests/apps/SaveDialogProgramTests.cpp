// The save and open dialogs of the running controller (on a virtual X display, driven with xdotool)
// as an operator meets them: a show's name typed without its extension over a show that is there
// asks before it replaces it (Return keeps the show), and Open takes that name too; the proposed name
// of a show open in another window, and a name inside a package, are refused with their reasons, a
// package entered from the list is selected, not shown as a folder, and nothing is ever saved inside
// it; opening a show that is open already brings its window forward instead of a second one.
#include "support/ControllerProgram.h"

namespace {

using namespace tandrel::test;

class SaveDialogProgram : public ControllerProgramTest {
protected:
    // The controller started with a new show in `window`.
    void startWithANewShow(QString& window) {
        startOnFreePort(first, {QStringLiteral("-ShowWelcomeAtLaunch"), QStringLiteral("NO")});
        ASSERT_TRUE(windowShown(QStringLiteral("Untitled"), window));
    }

    // Ctrl+S in `window` (its show untitled) shows the save dialog, into `dialog`.
    ::testing::AssertionResult saveDialog(const QString& window, QString& dialog) {
        pressKeys(window, QStringLiteral("ctrl+s"));
        return windowShown(QStringLiteral("Save Scene"), dialog);
    }

    // Types `text` into the dialog's name field, clicked first, until it shows it whole (keys typed
    // before the field has the focus are lost on a loaded machine), then presses Return.
    ::testing::AssertionResult enter(const QString& dialog, const QString& field, const QString& text) {
        auto typed = programsReach([&] {
            if (widgets().text(field) == text)
                return true;
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
            if (!widgets().clickWidget(field))
                return false;
            xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
            xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text});
            return false;
        });
        if (typed)
            pressKeys(dialog, QStringLiteral("Return"));
        return typed << " field shows " << widgets().text(field).toStdString();
    }

    // Waits for the alert that says `message`, and answers it with Return. A Return pressed into
    // `dialog` that brought no alert at all (a key lost on a loaded machine) is pressed again, as an
    // operator would: the dialog asks nothing more while its question is up.
    ::testing::AssertionResult answered(const QString& message, const QString& dialog = {}) {
        QString alert;
        auto pressed = std::chrono::steady_clock::now();
        auto shown = programsReach([&] {
            if (!(alert = visibleAlert(message)).isEmpty())
                return true;
            if (!dialog.isEmpty() && std::chrono::steady_clock::now() - pressed > std::chrono::seconds(10) &&
                visibleWindow(alertTitle()).isEmpty() &&
                !visibleWindow(QStringLiteral("Save Scene")).isEmpty()) {
                pressKeys(dialog, QStringLiteral("Return"));
                pressed = std::chrono::steady_clock::now();
            }
            return false;
        });
        if (!shown)
            return shown << " no alert " << message.toStdString()
                         << ", windows: " << tandrel::visibleWindowTitles(display().name()).toStdString();
        pressKeys(alert, QStringLiteral("Return"));
        return programsReach([&] { return visibleWindow(alertTitle()).isEmpty(); });
    }

    // The shown windows titled `name`.
    QStringList windowsNamed(const QString& name) {
        const QString found =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QStringLiteral("^") + name + QStringLiteral("$")});
        return found.isEmpty() ? QStringList() : found.split(QLatin1Char('\n'));
    }

    QString saveField = QStringLiteral("saveSceneDialog/fileNameEdit");
    QString openField = QStringLiteral("openSceneDialog/fileNameEdit");
};

QByteArray sceneBytes(const QString& package) {
    QFile file(package + QStringLiteral("/Scene.plist"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(SaveDialogProgram, ANameTypedWithoutItsExtensionIsReplacedOnlyOnceConfirmedAndOpens) {
    const QString show = makePackage(folder.path(), QStringLiteral("Show"));
    makePackage(folder.path(), QStringLiteral("Other"));
    const QByteArray original = sceneBytes(show);
    QString window, dialog;
    ASSERT_NO_FATAL_FAILURE(startWithANewShow(window));
    ASSERT_TRUE(saveDialog(window, dialog));
    const QString typed = folder.path() + QStringLiteral("/Show");
    const QString question = QStringLiteral("“Show.tandrelscene” already exists. Do you want to replace it?");
    // Return in the question keeps the show; the dialog stays for another name.
    ASSERT_TRUE(enter(dialog, saveField, typed));
    ASSERT_TRUE(answered(question, dialog));
    EXPECT_EQ(sceneBytes(show), original);
    ASSERT_FALSE(visibleWindow(QStringLiteral("Save Scene")).isEmpty());

    // Its Replace button replaces it.
    pressKeys(dialog, QStringLiteral("Return"));
    ASSERT_TRUE(programsReach([&] { return !visibleAlert(question).isEmpty(); }));
    saveScreen(QStringLiteral("save-dialog-replace.png"));
    ASSERT_TRUE(widgets().clickItem(QStringLiteral("alert"), QStringLiteral("Replace")));
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    EXPECT_TRUE(programsReach([&] { return sceneBytes(show) != original; }));

    // Open… takes the name without its extension too.
    pressKeys(window, QStringLiteral("ctrl+o"));
    ASSERT_TRUE(windowShown(QStringLiteral("Open Scene"), dialog));
    ASSERT_TRUE(enter(dialog, openField, folder.path() + QStringLiteral("/Other")));
    EXPECT_TRUE(windowShown(QStringLiteral("Other"))) << "the typed name did not open its show";
}

TEST_F(SaveDialogProgram, NothingIsSavedInsideAPackageNorOverOneOpenAndAnOpenShowComesForward) {
    const QString documents = environment.value(QStringLiteral("HOME")) + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(documents));
    const QString package = documents + QStringLiteral("/Untitled.tandrelscene");
    QString untitled, dialog;
    ASSERT_NO_FATAL_FAILURE(startWithANewShow(untitled));
    // The first save as proposed: "Untitled" in the documents folder.
    ASSERT_TRUE(saveDialog(untitled, dialog));
    pressKeys(dialog, QStringLiteral("Return"));
    ASSERT_TRUE(programsReach([&] { return QFileInfo::exists(package + QStringLiteral("/Scene.plist")); }));
    ASSERT_TRUE(programsReach([&] { return visibleWindow(QStringLiteral("Save Scene")).isEmpty(); }));

    // A second new show, saved as proposed: that name is the show open in the first window.
    pressKeys(untitled, QStringLiteral("ctrl+n"));
    QString second;
    ASSERT_TRUE(programsReach([&] { return windowsNamed(QStringLiteral("Untitled")).size() == 2; }));
    for (const QString& shown : windowsNamed(QStringLiteral("Untitled")))
        if (shown != untitled)
            second = shown;
    ASSERT_TRUE(saveDialog(second, dialog));
    pressKeys(dialog, QStringLiteral("Return"));
    ASSERT_TRUE(
        answered(QStringLiteral("The show “Untitled.tandrelscene” is open in another window."), dialog));
    const QString lookIn = QStringLiteral("saveSceneDialog/lookInCombo");
    EXPECT_EQ(widgets().text(lookIn), documents) << "the dialog went into the package";

    // A name inside the package is refused.
    ASSERT_TRUE(enter(dialog, saveField, QStringLiteral("Untitled.tandrelscene/Second")));
    ASSERT_TRUE(answered(
        QStringLiteral("“Second.tandrelscene” cannot be saved inside the show “Untitled.tandrelscene”."),
        dialog));

    // Entered from the list, the package is selected where it lies.
    // The list or the detailed view, whichever the dialog shows.
    QRect row;
    ASSERT_TRUE(programsReach([&] {
        for (const char* view : {"saveSceneDialog/listView", "saveSceneDialog/treeView"})
            if (!(row = widgets().item(QLatin1String(view), QStringLiteral("Untitled.tandrelscene")))
                     .isEmpty())
                return true;
        return false;
    }));
    movePointer(row.center());
    doubleClick();
    EXPECT_TRUE(programsReach([&] {
        return widgets().text(saveField) == QStringLiteral("Untitled.tandrelscene") &&
               widgets().text(lookIn) == documents;
    })) << widgets().text(lookIn).toStdString()
        << " " << widgets().text(saveField).toStdString();

    // Saved beside it under a new name.
    ASSERT_TRUE(enter(dialog, saveField, QStringLiteral("Second")));
    ASSERT_TRUE(windowShown(QStringLiteral("Second"), second));
    // The window may take its new name before the show is written: the show goes on meanwhile.
    EXPECT_TRUE(programsReach(
        [&] { return QFileInfo::exists(documents + QStringLiteral("/Second.tandrelscene/Scene.plist")); }));
    EXPECT_EQ(QDir(package).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Media"), QStringLiteral("Scene.plist")}));

    // Open…: a folder typed inside the package is not shown, the package is selected beside it; the
    // show open already comes forward instead of a second window on it.
    const QString untitledList = QStringLiteral("Untitled/slideListOutline");
    const QString secondList = QStringLiteral("Second/slideListOutline");
    ASSERT_TRUE(programsReach([&] {
        return widgets().rect(untitledList).isEmpty() && !widgets().rect(secondList).isEmpty();
    })) << "the second window is not in front: "
        << widgets().lastAnswer().toStdString();
    pressKeys(second, QStringLiteral("ctrl+o"));
    ASSERT_TRUE(windowShown(QStringLiteral("Open Scene"), dialog));
    ASSERT_TRUE(enter(dialog, openField, package + QStringLiteral("/Media")));
    EXPECT_TRUE(programsReach([&] {
        return widgets().text(openField) == QStringLiteral("Untitled.tandrelscene") &&
               widgets().text(QStringLiteral("openSceneDialog/lookInCombo")) == documents;
    })) << widgets().text(QStringLiteral("openSceneDialog/lookInCombo")).toStdString();
    pressKeys(dialog, QStringLiteral("Return"));
    ASSERT_TRUE(programsReach([&] { return visibleWindow(QStringLiteral("Open Scene")).isEmpty(); }));
    // The first window comes forward over the second, which had covered it.
    EXPECT_TRUE(programsReach([&] {
        return !widgets().rect(untitledList).isEmpty() && widgets().rect(secondList).isEmpty();
    })) << widgets().lastAnswer().toStdString();
    EXPECT_EQ(windowsNamed(QStringLiteral("Untitled")).join(QLatin1Char(' ')), untitled);
    EXPECT_TRUE(visibleWindow(alertTitle()).isEmpty());
}

} // namespace
