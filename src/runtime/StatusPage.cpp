/*
 * Builds the status page's HTML body: the notices as paragraphs, then one section per player in
 * natural name order, giving its refresh rate and rendering details. Every text placed in the
 * markup passes through HTMLServer::escape.
 */
#include "runtime/StatusPage.h"

#include "media/server/HTMLServer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tandrel {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view digitRun(std::string_view text, std::size_t& at) {
    auto start = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return text.substr(start, at - start);
}

// Compares two runs of digits by value: leading zeros dropped, then the longer run is the larger.
int compareDigitRuns(std::string_view a, std::string_view b) {
    // A run of zeros becomes empty, so "000" and "0" compare equal.
    auto trim = [](std::string_view run) {
        auto first = run.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : run.substr(first);
    };
    a = trim(a);
    b = trim(b);
    // Example: "007" against "12" trims to "7" and "12"; the shorter run is smaller, giving -1.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string rateText(const std::optional<PlayerDisplayFacts>& display) {
    if (!display)
        return "? Hz";
    char text[64];
    // Two decimals, such as "59.94 Hz"; snprintf stays within the 64-byte buffer.
    std::snprintf(text, sizeof text, "%.02f", display->measuredRefreshRate);
    return std::string(text) + " Hz";
}

std::string sizeText(const std::optional<PlayerDisplayFacts>& display) {
    // A size is shown only when pixelSize holds exactly two numbers.
    if (!display || !display->pixelSize || display->pixelSize->size() != 2)
        return "";
    return std::to_string((*display->pixelSize)[0]) + "\u00d7" + std::to_string((*display->pixelSize)[1]);
}

std::string rendererText(const std::optional<PlayerDisplayFacts>& display) {
    if (!display || !display->renderStack)
        return "";
    return " (" + *display->renderStack + ")";
}

} // namespace

// Digit runs compare by value and other characters compare case-insensitively. Example: "Mac#2"
// sorts before "Mac#10". A name that is a prefix of the other sorts first, and names differing
// only in leading zeros compare equal.
int compareNamesNaturally(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            if (int order = compareDigitRuns(digitRun(a, i), digitRun(b, j)))
                return order;
            continue;
        }
        int x = std::tolower(static_cast<unsigned char>(a[i++]));
        int y = std::tolower(static_cast<unsigned char>(b[j++]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

std::string statusPageSection(const StatusPageEntry& entry) {
    return "<h2>" + HTMLServer::escape(entry.playerName) + "</h2>\n<table>\n<tr>\n<th>Refresh Rate\n<td>" +
           HTMLServer::escape(rateText(entry.display)) + "\n<tr>\n<th>Rendering\n<td>" +
           HTMLServer::escape(sizeText(entry.display)) + " " +
           HTMLServer::escape(rendererText(entry.display)) + "\n</table>";
}

std::string statusPageBody(std::vector<StatusPageEntry> entries, const std::vector<std::string>& notices) {
    // Entries arrive by value, so the caller's order is untouched; stable_sort keeps their given
    // order among equal names.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return compareNamesNaturally(a.playerName, b.playerName) < 0;
    });
    std::string body;
    for (const auto& notice : notices)
        body += "<p>" + HTMLServer::escape(notice) + "</p>\n";
    for (const auto& entry : entries)
        body += statusPageSection(entry);
    return body;
}

} // namespace tandrel
