#include "app/SingleInstance.h"

#include <QLockFile>
#include <QStandardPaths>

#include <system_error>

namespace tandrel {

SingleInstanceLock::SingleInstanceLock(const std::filesystem::path& folder, const std::string& name) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    lock_ = std::make_unique<QLockFile>(QString::fromStdString((folder / (name + ".lock")).string()));
    held_ = lock_->tryLock(0);
}

SingleInstanceLock::~SingleInstanceLock() = default;

std::filesystem::path runtimeFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
}

Alert singleInstanceAlert(const std::string& productName) {
    return {Alert::Style::warning,
            "Only one copy of " + productName + " can be running at a time.",
            "Quit other running copies of " + productName + " before opening this one.",
            {"Quit"}};
}

} // namespace tandrel
