/*
 * Builds the about window's texts and the product's web addresses from one base address: the
 * domain and every help page derive from it, the NDI line keeps only the version-like words of the
 * library's own text, and the acknowledgements text lists each library's name and author, then
 * each licence under its own heading. The address strings and the library list are function-local
 * statics, built on first call and shared by reference.
 */
#include "app/AboutTexts.h"

#include "app/LicenceNotices.h"
#include "app/Lorvane.h"

#include <sstream>

namespace tandrel {

// Built once, at the first call, and returned by reference, so every caller sees the same string.
const std::string& websiteURL() {
    static const std::string url = "https://tandrel.example/";
    return url;
}

std::string websiteDomain() {
    std::string domain = websiteURL().substr(websiteURL().find("//") + 2);
    return domain.substr(0, domain.find('/'));
}

const std::string& feedbackURL() {
    static const std::string url = "mailto:feedback@tandrel.example";
    return url;
}

// A '/' goes in only when the text so far does not already end with one, so the base's trailing
// slash is never doubled: {"help", "no-players"} gives the base followed by "help/no-players". An
// empty list gives the base unchanged.
std::string websitePage(const std::vector<std::string>& components) {
    std::string url = websiteURL();
    for (const auto& component : components) {
        if (url.back() != '/')
            url += '/';
        url += component;
    }
    return url;
}

std::string ndiVersionText(const std::optional<std::string>& libraryVersion) {
    if (!libraryVersion)
        return "NDI Unavailable";
    // Splits on whitespace and keeps only the word "NDI" and words containing a dot, in their
    // order: "NDI SDK 1.2.3 build" gives "NDI 1.2.3". When no word is kept, including for an empty
    // text, the library's text comes back whole.
    std::istringstream words(*libraryVersion);
    std::string word;
    std::string kept;
    while (words >> word) {
        if (word != "NDI" && word.find('.') == std::string::npos)
            continue;
        if (!kept.empty())
            kept += ' ';
        kept += word;
    }
    return kept.empty() ? *libraryVersion : kept;
}

std::string aboutVersionText(const std::optional<std::string>& ndiLibraryVersion) {
    // The version line and the domain are separated by one newline; the NDI text follows a blank
    // line.
    return Lorvane::versionLine() + "\n" + websiteDomain() + "\n\n" + ndiVersionText(ndiLibraryVersion);
}

// Entries whose licence needs its full notice get it from the notice helpers at the first call;
// the rest give only the licence's name.
const std::vector<Acknowledgement>& acknowledgements() {
    static const std::vector<Acknowledgement> libraries = {
        {"Qt", "The Qt Company", "GNU Lesser General Public License, version 3."},
        {"FFmpeg", "the FFmpeg developers", "GNU Lesser General Public License, version 2.1 or later."},
        {"Boost (Beast, Asio)", "the Boost contributors", "Boost Software License, version 1.0."},
        {"libplist", "libimobiledevice", "GNU Lesser General Public License, version 2.1 or later."},
        {"libqrencode", "Kentaro Fukuchi", "GNU Lesser General Public License, version 2.1 or later."},
        {"JSON for Modern C++", "Niels Lohmann", mitLicenceNotice("Copyright (c) 2013-2022 Niels Lohmann")},
        {"ordered-map", "Thibaut Goetghebuer-Planchon",
         mitLicenceNotice("Copyright (c) 2017 Thibaut Goetghebuer-Planchon <tessil@gmx.com>")},
        {"LZ4", "Yann Collet", bsd2ClauseLicenceNotice("LZ4 Library\nCopyright (c) 2011-2020, Yann Collet")},
        {"XZ Utils (liblzma)", "", "Public domain."},
        {"zlib", "Jean-loup Gailly and Mark Adler",
         zlibLicenceNotice("Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler")},
    };
    return libraries;
}

std::string acknowledgementsText(const std::string& productName,
                                 const std::vector<Acknowledgement>& libraries) {
    // There are two passes: first one line per library with " by <author>" only when an author is
    // known, then two blank lines, then each licence under a "<name> License" heading. The
    // separator goes only between entries, so the text ends with a single newline. An empty list
    // gives just the opening sentence and the blank lines.
    std::string text = productName + " is possible with the help of the following third party libraries:\n\n";
    for (const auto& library : libraries)
        text += "→ " + library.name + (library.author.empty() ? "" : " by " + library.author) + "\n";
    text += "\n\n";
    for (std::size_t at = 0; at < libraries.size(); ++at) {
        text += "→ " + libraries[at].name + " License\n" + libraries[at].licence + "\n";
        if (at + 1 < libraries.size())
            text += "\n\n";
    }
    return text;
}

} // namespace tandrel
