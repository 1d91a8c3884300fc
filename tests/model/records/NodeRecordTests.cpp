// Node, scan and subscription records: exact keys, unset fields never written, required fields
// and unknown battery states failing the record, thermal levels kept as numbers, and the
// directory record a controller derives from an announced screen.
#include "model/foundation/coding/Coding.h"
#include "model/records/GNodeInfo.h"
#include "model/records/GScanInfo.h"
#include "model/records/GScreenData.h"
#include "model/records/GSubInfo.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// An empty screens map is still written, and each of name, guid and screens is required on its
// own.
TEST(GNodeInfo, EmptyScreensRoundTrip) {
    GNodeInfo node{.name = "Studio", .guid = "N"};
    EXPECT_EQ(encodeJSON(node), R"({"name":"Studio","guid":"N","screens":{}})");
    EXPECT_EQ(decodeJSON<GNodeInfo>(encodeJSON(node)), node);
    for (const char* missing :
         {R"({"guid":"N","screens":{}})", R"({"name":"S","screens":{}})", R"({"name":"S","guid":"N"})"})
        EXPECT_THROW(decodeJSON<GNodeInfo>(missing), CodingError) << missing;
}

// A screen without "local" throws, and inside a node it fails the whole node; an "http" value of
// 70000 also fails decoding.
TEST(GNodeInfo, ScreenWithoutLocalFailsTheNode) {
    EXPECT_THROW(decodeJSON<GScreenInfo>(R"({"number":1})"), CodingError);
    EXPECT_THROW(decodeJSON<GNodeInfo>(R"({"name":"S","guid":"N","screens":{"A":{"number":1}}})"),
                 CodingError);
    EXPECT_THROW(decodeJSON<GNodeInfo>(R"({"name":"S","guid":"N","screens":{},"http":70000})"), CodingError);
}

// Screens compare as a map keyed by name, so the order in the text does not matter, while any
// changed field inside one screen makes the nodes differ.
TEST(GNodeInfo, EqualityComparesScreensByKey) {
    auto a = decodeJSON<GNodeInfo>(
        R"({"name":"S","guid":"N","screens":{"A":{"local":true},"B":{"local":false}}})");
    auto b = decodeJSON<GNodeInfo>(
        R"({"name":"S","guid":"N","screens":{"B":{"local":false},"A":{"local":true}}})");
    EXPECT_EQ(a, b);
    b.screens["B"].number = 2;
    EXPECT_NE(a, b);
}

// With nothing else set only "local" is written; a null number reads as absent, and an unknown key
// such as "future" is ignored rather than failing.
TEST(GScreenInfo, OnlyLocal) {
    EXPECT_EQ(encodeJSON(GScreenInfo{.local = true}), R"({"local":true})");
    auto info = decodeJSON<GScreenInfo>(R"({"local":false,"number":null,"future":[1,2]})");
    EXPECT_FALSE(info.number);
    EXPECT_FALSE(info.local);
}

// temp keeps its raw number even when it names no thermal state: 7 and -1 give no thermal() and 7
// is written back unchanged, while 2 maps to serious; a string throws.
TEST(GScreenInfo, ThermalLevelStaysANumber) {
    auto info = decodeJSON<GScreenInfo>(R"({"local":true,"temp":7})");
    EXPECT_EQ(info.temp, 7);
    EXPECT_FALSE(info.thermal());
    EXPECT_EQ(encodeJSON(info), R"({"local":true,"temp":7})");
    EXPECT_FALSE(decodeJSON<GScreenInfo>(R"({"local":true,"temp":-1})").thermal());
    EXPECT_EQ(decodeJSON<GScreenInfo>(R"({"local":true,"temp":2})").thermal(), ThermalState::serious);
    EXPECT_THROW(decodeJSON<GScreenInfo>(R"({"local":true,"temp":"hot"})"), CodingError);
}

// Only known battery states decode: 1 is charging and full encodes as 2, while 7, -1, a missing
// state or a missing level throw; a bad battery also fails the screen that holds it.
TEST(GBatteryState, KnownStatesOnly) {
    EXPECT_EQ(decodeJSON<GBatteryState>(R"({"level":80,"state":1})").state, GBatteryState::State::charging);
    EXPECT_EQ(encodeJSON(GBatteryState{50, GBatteryState::State::full}), R"({"level":50,"state":2})");
    for (const char* bad :
         {R"({"level":80,"state":7})", R"({"level":80,"state":-1})", R"({"level":80})", R"({"state":0})"})
        EXPECT_THROW(decodeJSON<GBatteryState>(bad), CodingError) << bad;
    EXPECT_THROW(decodeJSON<GScreenInfo>(R"({"local":true,"battery":{"level":1,"state":4}})"), CodingError);
}

// An unset source writes no key at all; a set one goes under "lorvaneSource".
TEST(GScanInfo, SourceKey) {
    EXPECT_EQ(encodeJSON(GScanInfo{}), "{}");
    EXPECT_EQ(encodeJSON(GScanInfo{"http://10.0.0.2:48184/media/"}),
              R"({"lorvaneSource":"http://10.0.0.2:48184/media/"})");
}

// The nested defaults and overlay keep their key order and values through encoding, JSON decoding
// and a property list round trip.
TEST(GSubInfo, NestedDefaults) {
    GSubInfo sub{.defaults =
                     PlaybackDefaults{.timeout = 120,
                                      .retry = 5,
                                      .ndiReconnect = 0,
                                      .diagnosticOverlay = PlaybackDiagnosticOverlay{.timeCode = true}},
                 .mediaTime = 12.5,
                 .mediaBase = "http:///media/"};
    const char* text =
        R"({"defaults":{"timeout":120,"retry":5,"ndiReconnect":0,"diagnosticOverlay":{"timeCode":true}},)"
        R"("mediaTime":12.5,"mediaBase":"http:///media/"})";
    EXPECT_EQ(encodeJSON(sub), text);
    EXPECT_EQ(encodeJSON(decodeJSON<GSubInfo>(text)), text);
    EXPECT_EQ(encodeJSON(decodePlist<GSubInfo>(encodePlist(sub))), text);
}

// make looks the key up in node.screens and returns nothing for an unknown one (A4).
TEST(GScreenData, IdentifiersAndName) {
    auto node = decodeJSON<GNodeInfo>(R"({"name":"Studio","guid":"N","screens":{
        "A1":{"local":true},"A2":{"local":false,"number":2},"A3":{"local":true,"number":3,"name":"Left"}}})");
    auto local = GScreenData::make("A1", node);
    ASSERT_TRUE(local);
    // A local screen's network identifier is the key, "@" and the node's guid; A2, not local,
    // keeps the bare key and, numbered 2, is named "Studio 2"; A3's own name wins over the node's.
    EXPECT_EQ(local->networkIdentifier, "A1@N");
    EXPECT_EQ(local->remoteIdentifier, "A1");
    EXPECT_EQ(local->name, "Studio");
    EXPECT_EQ(local->info, node.screens["A1"]);
    auto remote = GScreenData::make("A2", node);
    EXPECT_EQ(remote->networkIdentifier, "A2");
    EXPECT_EQ(remote->name, "Studio 2");
    EXPECT_EQ(GScreenData::make("A3", node)->name, "Left");
    EXPECT_FALSE(GScreenData::make("A4", node));
}

} // namespace
} // namespace tandrel
