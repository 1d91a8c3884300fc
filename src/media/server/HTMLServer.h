#pragma once
// Builders of the small HTML pages the built-in HTTP servers answer with (the controller's remote
// page, the player's status page): one page frame with the application's style, script and footer.
#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

// Who is serving the page: named in the title, heading and footer; the edition picks the accent.
struct ApplicationIdentity {
    std::string productName;
    std::string version;
    std::string build;
    bool controllerEdition = true;
};

class HTMLServer {
public:
    explicit HTMLServer(ApplicationIdentity identity);

    // Replaces & < " ' > by their character references, so the text can stand in element content
    // and in quoted attribute values.
    static std::string escape(std::string_view text);

    // A complete page. The body is inserted as it is; the title is escaped.
    std::string page(const std::optional<std::string>& title, std::string_view body) const;

    const ApplicationIdentity& identity() const { return identity_; }
    const std::string& styleSheet() const { return styleSheet_; }
    const std::string& footer() const { return footer_; }
    static const std::string& script();

private:
    ApplicationIdentity identity_;
    std::string styleSheet_;
    std::string footer_;
};

} // namespace tandrel
