/*
 * Reads the machine's part of a node's identity on Linux: the kernel release from uname, shortened
 * to a version text, the architecture, and the DMI product name.
 */
#include "gateway/NodeIdentity.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <fstream>

namespace tandrel {
namespace {

std::optional<std::string> productName() {
    std::ifstream file("/sys/devices/virtual/dmi/id/product_name");
    std::string name;
    if (!file || !std::getline(file, name))
        return std::nullopt;
    // getline has already dropped the newline; trailing blanks and carriage returns go too.
    while (!name.empty() && (name.back() == ' ' || name.back() == '\r'))
        name.pop_back();
    // An all-blank name counts as none, so the hwid falls back to the architecture.
    if (name.empty())
        return std::nullopt;
    return name;
}

} // namespace

std::string systemVersionText(std::string_view release) {
    std::array<std::string, 3> parts;
    std::size_t part = 0;
    for (char c : release) {
        if (c == '.') {
            if (++part == parts.size())
                break;
        } else if (c >= '0' && c <= '9') {
            parts[part] += c;
        } else {
            break;
        }
    }
    // "6-rc" leaves no minor part, so the text up to the first other character, "6", is returned.
    if (parts[0].empty() || parts[1].empty())
        return std::string(release.substr(0, release.find_first_not_of("0123456789.")));
    std::string text = parts[0] + "." + parts[1];
    // "6.1.0-13-amd64" gives parts 6, 1 and 0; an all-zero patch such as "0" or "00" is left off,
    // giving "6.1".
    if (!parts[2].empty() && parts[2].find_first_not_of('0') != std::string::npos)
        text += "." + parts[2];
    return text;
}

std::string currentHostName() {
    std::array<char, 256> name{};
    // Passing one byte less than the zeroed buffer keeps a final zero, so a truncated name is
    // still terminated.
    if (gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name.data();
}

NodeIdentity NodeIdentity::ofThisMachine() {
    NodeIdentity identity;
    identity.sysName = "Linux";
    utsname system{};
    std::string architecture;
    // When uname fails, the version and architecture stay empty.
    if (uname(&system) == 0) {
        identity.sysVersion = systemVersionText(system.release);
        architecture = system.machine;
    }
    identity.hwName = productName();
    // Peers show the third part as the model: without a product name (virtual machines have none)
    // the architecture stands for it, so that the player manager does not show a blank.
    identity.hwid = "Linux/" + architecture + "/" + identity.hwName.value_or(architecture);
    return identity;
}

} // namespace tandrel
