// Media names: import naming, cached-download naming, URL detection, and the rule that every name
// that becomes a path is one safe component within the file system's byte limit.
#include "media/MediaName.h"
#include "media/MediaNaming.h"
#include "model/foundation/Identifiers.h"

#include <gtest/gtest.h>

#include <vector>

namespace tandrel {
namespace {

TEST(MediaNaming, ImportedNameKeepsBaseAddsKeyAndExtension) {
    struct Case {
        std::string file;
        std::string expected;
    };
    const Case cases[] = {
        {"Opening Titles.mov", "Opening Titles~KEY1234.mov"},
        {"Opening Titles~KEY1234.mov", "Opening Titles~KEY1234.mov"}, // importing a staged file again
        // Another document's copy, pasted on twice: its key gives way, one key stays.
        {"a~M9YLz71.png", "a~KEY1234.png"},
        {"a~M9YLz71~7AYLz71.png", "a~M9YLz71~KEY1234.png"},
        {"Take~2.png", "Take~2~KEY1234.png"},       // too short to be a key
        {"a~M9Y-z71.png", "a~M9Y-z71~KEY1234.png"}, // no key has a dash
        {"~M9YLz71.png", "~M9YLz71~KEY1234.png"},   // a key alone is no base name
        {"README", "README~KEY1234"},               // no extension, no trailing dot
        {".hidden", ".hidden~KEY1234"},
        {"back\\slash.png", "back%5Cslash~KEY1234.png"},
        {"two\nlines.png", "two%0Alines~KEY1234.png"},
        {"tab\there.jpg", "tab%09here~KEY1234.jpg"},
        {"Café Überraschung.mov", "Café Überraschung~KEY1234.mov"},
        {"50%.mov", "50%~KEY1234.mov"},
        {"clip.m\xff", "clip~KEY1234.m%FF"}, // bytes that are not UTF-8 are escaped singly
    };
    for (const Case& c : cases)
        EXPECT_EQ(importedMediaName(c.file, "KEY1234"), c.expected) << c.file;
}

TEST(MediaNaming, ImportedBaseIsCutToFortyEightCharacters) {
    std::string base(60, 'a');
    EXPECT_EQ(importedMediaName(base + ".mov", "KEY1234"), std::string(48, 'a') + "~KEY1234.mov");
    // Characters, not bytes: 60 two-byte letters keep 48 letters.
    std::string letters;
    for (int i = 0; i < 60; ++i)
        letters += "é";
    std::string kept;
    for (int i = 0; i < 48; ++i)
        kept += "é";
    EXPECT_EQ(importedMediaName(letters + ".mov", "K"), kept + "~K.mov");
    // Past the byte limit the cut falls between whole characters: a flag is one character of 8 bytes.
    std::string flags;
    for (int i = 0; i < 50; ++i)
        flags += "\U0001F1E9\U0001F1EA";
    EXPECT_EQ(importedMediaName(flags + ".png", "K"), flags.substr(0, 30 * 8) + "~K.png");
}

TEST(MediaNaming, NamesStayWithinTheByteLimitWithTheirDerivedFiles) {
    // 48 escaped control characters would need 48 * 3 bytes; long escaped extensions and four-byte
    // characters push further. Every result and its thumbnail name must be a safe file name.
    std::string controls(48, '\x01');
    std::string wide;
    for (int i = 0; i < 48; ++i)
        wide += "\u2028"; // a line separator: escaped as three bytes, nine characters of name
    const std::string files[] = {controls + ".mov", wide + "." + wide,
                                 std::string(300, 'x') + "." + std::string(300, 'y')};
    for (const std::string& file : files) {
        std::string name = importedMediaName(file, randomIdentifier(7));
        EXPECT_TRUE(isSafeFileName(name)) << name;
        EXPECT_TRUE(isSafeFileName(derivedFileName(name, "thumb.png"))) << name;
        std::string cached = cachedFileName("http://host/" + file);
        EXPECT_TRUE(isSafeFileName(cached)) << cached;
        EXPECT_TRUE(isSafeFileName(derivedFileName(cached, "thumb.mov"))) << cached;
    }
}

TEST(MediaNaming, CachedFileNameOfURL) {
    const std::string url = "http://10.0.0.5:48184/media/clip.mov";
    EXPECT_EQ(cachedFileName(url), "~cached~" + urlDigest(url) + "~clip.mov");
    const std::string bare = "http://host/folder/stream";
    EXPECT_EQ(cachedFileName(bare), "~cached~" + urlDigest(bare) + "~stream");
    const std::string spaced = "http://host/my%20clip.mp4";
    EXPECT_EQ(cachedFileName(spaced), "~cached~" + urlDigest(spaced) + "~my clip.mp4");
    const std::string longURL = "http://host/" + std::string(120, 'n') + ".mov";
    EXPECT_EQ(cachedFileName(longURL), "~cached~" + urlDigest(longURL) + "~" + std::string(90, 'n') + ".mov");
    // An escaped slash or dot-dot never leaves the name's one component.
    const std::string sneaky = "http://host/a%2F..%2F..%2Fpasswd";
    EXPECT_EQ(cachedFileName(sneaky), "~cached~" + urlDigest(sneaky) + "~a%2F..%2F..%2Fpasswd");
}

TEST(MediaNaming, OnlySchemeAndSlashesMakeAURL) {
    EXPECT_TRUE(isMediaURL("http://host/clip.mov"));
    EXPECT_TRUE(isMediaURL("rtsp://192.168.1.30/stream"));
    EXPECT_TRUE(isMediaURL("svn+ssh://host/x"));
    EXPECT_FALSE(isMediaURL("Take 2: Intro.mov"));
    EXPECT_FALSE(isMediaURL("clip:1.mov"));
    EXPECT_FALSE(isMediaURL("://host"));
    EXPECT_FALSE(isMediaURL("1http://host"));
    EXPECT_FALSE(isMediaURL("my clip://x"));
}

TEST(MediaName, SafeFileNames) {
    for (const std::string& bad :
         std::vector<std::string>{"", ".", "..", "a/b", "..\\x", "/etc/passwd", std::string("a\0b", 3),
                                  std::string(256, 'a'), std::string("bad\xff")})
        EXPECT_FALSE(MediaName{bad}.isSafeFileName()) << bad;
    for (const std::string& good : std::vector<std::string>{"clip.mov", "...", "..x", "~cached~1111111~x",
                                                            std::string(255, 'a'), std::string("ü")})
        EXPECT_TRUE(MediaName{good}.isSafeFileName()) << good;
    // The limit counts bytes: 128 two-byte letters are 256 bytes.
    std::string umlauts;
    for (int i = 0; i < 128; ++i)
        umlauts += "ü";
    EXPECT_FALSE(isSafeFileName(umlauts));
}

TEST(MediaNaming, DerivedFileNames) {
    EXPECT_EQ(derivedFileName("clip~K.mov", "thumb.png"), "clip~K.thumb.png");
    EXPECT_EQ(derivedFileName("clip~K", "thumb.mov"), "clip~K.thumb.mov");
}

} // namespace
} // namespace tandrel
