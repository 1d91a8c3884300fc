#pragma once
// The texts of the about and acknowledgements windows, and the product's addresses.
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

// The product website's home page (ends with "/"), its domain as the about window shows it, and the
// feedback address.
const std::string& websiteURL();
std::string websiteDomain();
const std::string& feedbackURL();
// The website with path components appended: "help", or "help" and "no-players".
std::string websitePage(const std::vector<std::string>& components);

// "NDI" and the dotted pieces of the NDI library's version text, joined by single spaces; the whole
// text when it has none of them; "NDI Unavailable" without a version.
std::string ndiVersionText(const std::optional<std::string>& libraryVersion);

// "Version <version> (<build>)", the website's domain, a blank line, then the NDI version text.
std::string aboutVersionText(const std::optional<std::string>& ndiLibraryVersion);

struct Acknowledgement {
    std::string name;
    std::string author;  // empty when unknown
    std::string licence; // the licence's name, or its whole notice where the licence asks for that
};
// The libraries the program uses, in the order the acknowledgements list them.
const std::vector<Acknowledgement>& acknowledgements();
std::string acknowledgementsText(const std::string& productName,
                                 const std::vector<Acknowledgement>& libraries);

} // namespace tandrel
