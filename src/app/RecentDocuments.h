#pragma once
// The recently opened scene documents, most recent first, kept in the settings under
// "RecentDocuments" (so every change of the list is a change of the user's settings), at most ten.
#include <filesystem>
#include <string>
#include <vector>

namespace tandrel {

class UserDefaults;

class RecentDocuments {
public:
    static constexpr const char* settingsKey = "RecentDocuments";
    static constexpr std::size_t maximumCount = 10;

    explicit RecentDocuments(UserDefaults& defaults);

    std::vector<std::filesystem::path> paths() const;
    // Moves the document to the front, adding it when it is new.
    void note(const std::filesystem::path& document);
    void clear();

private:
    UserDefaults& defaults_;
};

// The folder of a recent document as the welcome window shows it: the home folder, or a folder in
// it, begins with "~"; any other folder (one whose name merely begins with the home folder's name
// included) shows whole.
std::string displayedFolder(const std::string& documentPath, const std::string& homePath);

} // namespace tandrel
