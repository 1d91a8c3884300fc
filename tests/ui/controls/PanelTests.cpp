// Panels get their hooks in order: the first layout and will appear as they show, did appear once the show
// has been handled, did layout after a resize, will disappear before hiding; a panel hidden before the next
// turn gets no "did appear".
#include "support/widgets/WidgetTestApplication.h"
#include "ui/controls/Panel.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

class RecordingPanel final : public Panel {
public:
    std::vector<std::string> hooks;

protected:
    void panelWillAppear() override { hooks.push_back("will appear"); }
    void panelDidAppear() override { hooks.push_back("did appear"); }
    void panelWillDisappear() override { hooks.push_back("will disappear"); }
    void panelDidLayout() override { hooks.push_back("did layout"); }
};

TEST(Panel, HooksInOrder) {
    widgetTestApplication();
    RecordingPanel panel;
    panel.show();
    QCoreApplication::processEvents();
    panel.resize(200, 100);
    panel.hide();
    panel.show();
    panel.hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.hooks, (std::vector<std::string>{"did layout", "will appear", "did appear", "did layout",
                                                     "will disappear", "will appear", "will disappear"}));
}

} // namespace
} // namespace tandrel
