#pragma once
// What this node's announcements say about the program and the machine. The application fills the
// program's part (edition, product name, versions); the machine's part comes from the system.
#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

struct NodeIdentity {
    std::string appName;
    std::optional<std::string> appIdentifier;
    std::string appVersion = "?";
    std::string appBuild = "?";
    std::string appSKU; // "QLP-TANDREL", "QLP-PLAY" or "QLP-PLAY-BETA"
    // Controllers post large payloads over HTTP and tell players where their media are.
    bool controllerEdition = false;

    std::optional<std::string> computerName; // none: the host name
    std::string sysName;
    std::string sysVersion;
    std::optional<std::string> hwName;
    std::optional<std::string> hwid; // "/"-separated; peers read the third part as the model

    // The machine's part: "Linux", the kernel version, the DMI product name, and
    // "Linux/<architecture>/<product name, else the architecture>". Program fields are left empty.
    static NodeIdentity ofThisMachine();
};

// "major.minor", then ".patch" when the patch number is not 0, from a release text such as
// "6.1.0-13-amd64"; the text up to its first character that is neither digit nor "." when it
// does not read as numbers.
std::string systemVersionText(std::string_view release);

// The computer's host name; "localhost" when the system has none.
std::string currentHostName();

} // namespace tandrel
