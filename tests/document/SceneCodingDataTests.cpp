// The scene record read from property lists: legacy tracks stand for cues, the version is
// required, and a record whose groups, players or cues repeat an identifier is refused.

#include "document/DocumentError.h"
#include "document/ScenePackage.h"
#include "model/foundation/coding/Coding.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tandrel {
namespace {

// Parses the JSON text and decodes the tree straight into a SceneCodingData, so cases can be
// written as JSON literals without property-list bytes; any parse or decode error reaches the
// caller.
SceneCodingData fromText(const std::string& json) {
    return fromTree<SceneCodingData>(parseJsonText(json));
}

// Copies every char, zero bytes included, so the three-byte case below keeps its full length.
std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// cueRecords returns the cues array when the record has one; only without it does each legacy
// track give a cue, and a track with no name is shown as its identifier in angle brackets.
TEST(SceneCodingData, LegacyTracksStandForCuesOnlyWithoutCues) {
    struct Case {
        const char* json;
        std::vector<CueData> cues;
    };
    // In the third case the cues key is present but empty, so its two tracks give no cues; a
    // record with neither key gives none.
    const Case cases[] = {
        {R"({"formatVersion":2,"tracks":[{"track":{"identifier":"T1"}}]})", {{"T1", "<T1>"}}},
        {R"({"formatVersion":2,"tracks":[{"track":{"identifier":"T1","name":"Act 1"}},{"track":{"identifier":"T2"}}]})",
         {{"T1", "Act 1"}, {"T2", "<T2>"}}},
        {R"({"formatVersion":3,"cues":[],"tracks":[{"track":{"identifier":"T1"}},{"track":{"identifier":"T2"}}]})",
         {}},
        {R"({"formatVersion":4,"cues":[{"cue":{"identifier":"C","name":"Go"}}]})", {{"C", "Go"}}},
        {R"({"formatVersion":1})", {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(fromText(test.json).cueRecords(), test.cues) << test.json;
}

TEST(SceneCodingData, DamagedRecordsFailWithTheirReason) {
    struct Case {
        const char* json;
        const char* reason;
    };
    // Each reason is a substring of the message: the missing or mistyped key, or the repeated
    // identifier; repeated track identifiers are reported as cues because the tracks are read as
    // cues.
    const Case cases[] = {
        {R"({"groups":[]})", "formatVersion"},
        {R"({"formatVersion":"4"})", "formatVersion"},
        {R"({"formatVersion":4,"groups":[{"group":{"identifier":"G","gamma":[1,0,1,1,0,1,1,0,1,1,0,1,1]}}]})",
         "screens"},
        {R"({"formatVersion":4,"groups":[{"screens":[]}]})", "group"},
        {R"({"formatVersion":4,"cues":[{"cue":{"identifier":"C"}}]})", "name"},
        {R"({"formatVersion":4,"tracks":[{"track":{"name":"x"}}]})", "identifier"},
        {R"({"formatVersion":4,"gammaPresets":[{"name":"p"}]})", "gamma"},
        {R"({"formatVersion":4,"cues":[{"cue":{"identifier":"C","name":"a"}},{"cue":{"identifier":"C","name":"b"}}]})",
         "Two cues have the identifier \"C\""},
        {R"({"formatVersion":2,"tracks":[{"track":{"identifier":"T"}},{"track":{"identifier":"T"}}]})",
         "Two cues have the identifier \"T\""},
    };
    for (const auto& test : cases) {
        try {
            // Goes through XML property-list bytes and the public decoder, so the reader is
            // covered as well as the record, and "Show" is the name the message must carry.
            decodeScenePropertyList(plistBytes(parseJsonText(test.json), PlistFormat::xml), "Show");
            ADD_FAILURE() << "decoded " << test.json;
        } catch (const DocumentError& error) {
            EXPECT_EQ(error.code, DocumentError::Code::damaged);
            EXPECT_NE(std::string(error.what()).find("The document “Show” is damaged"), std::string::npos);
            EXPECT_NE(std::string(error.what()).find(test.reason), std::string::npos) << error.what();
        }
    }
}

TEST(SceneCodingData, GarbageIsDamagedNotACrash) {
    // Empty input, a binary header with junk after it, an unfinished XML prolog, raw control bytes
    // and JSON text; the length form of the constructor keeps the zero bytes.
    for (const std::string& text :
         {std::string(), std::string("bplist00garbage"), std::string("<?xml version"),
          std::string("\x00\x01\x02", 3), std::string("[1,2,3]")}) {
        EXPECT_THROW(decodeScenePropertyList(bytes(text), "Show"), DocumentError) << text;
    }
    // Text that is not UTF-8 would change on the next save and cannot be sent to players: an
    // ASCII string of a binary list holding the byte E9.
    auto badText = scenePropertyList(
        fromText(R"({"formatVersion":4,"cues":[{"cue":{"identifier":"C","name":"cafe"}}]})"));
    // End of the literal minus one leaves out its terminating zero, so the search matches the four
    // letters as stored.
    auto name = std::search(badText.begin(), badText.end(), std::begin("cafe"), std::end("cafe") - 1);
    ASSERT_NE(name, badText.end());
    // Index 3 is the last letter; only the text bytes change, so the failure must come from the
    // text check.
    name[3] = 0xE9;
    try {
        decodeScenePropertyList(badText, "Show");
        ADD_FAILURE() << "read text that is not UTF-8";
    } catch (const DocumentError& error) {
        EXPECT_NE(std::string(error.what()).find("UTF-8"), std::string::npos) << error.what();
    }
    // A well-formed property list that is not a dictionary.
    EXPECT_THROW(decodeScenePropertyList(plistBytes(Json::array({1, 2}), PlistFormat::binary), "Show"),
                 DocumentError);
}

TEST(SceneCodingData, XmlAndBinaryPropertyListsReadTheSame) {
    // The group holds a player and the record a cue and an empty preset list, so one equality
    // covers every top-level part.
    auto record = fromText(
        R"({"gammaPresets":[],"groups":[{"group":{"identifier":"G","name":"Stage","gamma":[1,0,1,1,0,1,1,0,1,1,0,1,1]},)"
        R"("screens":[{"identifier":"P","gamma":[0,0.1,1,0.9,0,1,1,0,1,1,0,1,1]}]}],"cues":[{"cue":{"identifier":"C","name":"Go"}}],"formatVersion":4})");
    auto binary = scenePropertyList(record);
    // scenePropertyList writes the binary form, shown by its eight-byte header; the XML bytes come
    // from the same tree.
    ASSERT_EQ(std::string(binary.begin(), binary.begin() + 8), "bplist00");
    auto xml = plistBytes(toTree(record), PlistFormat::xml);
    // Both forms must decode to a record equal to the one written.
    EXPECT_EQ(decodeScenePropertyList(binary, "a"), record);
    EXPECT_EQ(decodeScenePropertyList(xml, "a"), record);
}

} // namespace
} // namespace tandrel
