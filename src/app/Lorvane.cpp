#include "app/Lorvane.h"

#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <QSysInfo>

#include <array>
#include <fstream>
#include <iterator>

namespace tandrel::Lorvane {

namespace {

struct Edition {
    SKU sku;
    std::string_view identifier;
    std::string_view caseName;
    std::string_view displayName;
};

constexpr std::array<Edition, 3> editions = {{
    {SKU::tandrel, "QLP-TANDREL", "tandrel", "Scene Tandrel"},
    {SKU::player, "QLP-PLAY", "player", "Player"},
    {SKU::playerBeta, "QLP-PLAY-BETA", "playerBeta", "Player Beta"},
}};

const Edition& edition(SKU sku) {
    return editions.at(static_cast<std::size_t>(sku));
}

std::optional<std::string> fileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The distribution's version ("12", "22.04"), else the kernel's ("6.1.0-13-amd64").
std::string hostOSVersion() {
    QString text = QSysInfo::productVersion();
    if (text.isEmpty() || text == QLatin1String("unknown"))
        text = QSysInfo::kernelVersion();
    std::array<int, 3> parts{0, 0, 0};
    auto numbers = QRegularExpression(QStringLiteral("\\d+")).globalMatch(text);
    for (std::size_t at = 0; at < parts.size() && numbers.hasNext(); ++at)
        parts[at] = numbers.next().captured().toInt();
    return osVersionText(parts[0], parts[1], parts[2]);
}

} // namespace

std::optional<SKU> skuFromIdentifier(std::string_view text) {
    for (const auto& entry : editions)
        if (entry.identifier == text)
            return entry.sku;
    return std::nullopt;
}

std::string_view identifier(SKU sku) {
    return edition(sku).identifier;
}

std::string_view caseName(SKU sku) {
    return edition(sku).caseName;
}

std::string_view displayName(SKU sku) {
    return edition(sku).displayName;
}

std::string productName(SKU sku) {
    std::string name(displayName(sku));
    return sku == SKU::tandrel ? name : "Lorvane " + name;
}

int role(SKU sku) {
    return sku == SKU::tandrel ? 2 : 0;
}

std::string displayNameUppercased(SKU sku) {
    std::string_view name = displayName(sku);
    return QLocale(QLocale::English)
        .toUpper(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))
        .toStdString();
}

SKU sku() {
    return thisBuild.sku;
}

int editionRole() {
    return role(sku());
}

const std::string& displayName() {
    static const std::string name(displayName(sku()));
    return name;
}

const std::string& productName() {
    static const std::string name = productName(sku());
    return name;
}

const std::string& displayNameUppercased() {
    static const std::string name = displayNameUppercased(sku());
    return name;
}

const std::string& version() {
    static const std::string text = entryText(thisBuild.shortVersion);
    return text;
}

const std::string& build() {
    static const std::string text = entryText(thisBuild.buildNumber);
    return text;
}

const std::string& osVersion() {
    static const std::string text = hostOSVersion();
    return text;
}

const std::optional<std::string>& hardwareModelName() {
    static const std::optional<std::string> name =
        modelNameFromEntry(fileBytes("/sys/devices/virtual/dmi/id/product_name"));
    return name;
}

std::string versionLine() {
    return "Version " + version() + " (" + build() + ")";
}

std::string entryText(const std::optional<std::string>& entry) {
    return entry ? *entry : "?";
}

std::string osVersionText(int major, int minor, int patch) {
    std::string text = std::to_string(major) + "." + std::to_string(minor);
    if (patch != 0)
        text += "." + std::to_string(patch);
    return text;
}

std::optional<std::string> modelNameFromEntry(const std::optional<std::string>& bytes) {
    if (!bytes)
        return std::nullopt;
    std::string_view text = *bytes;
    if (!text.empty())
        text.remove_suffix(1);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

} // namespace tandrel::Lorvane
