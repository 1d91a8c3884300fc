// The topic log: the line format and level prefixes other tools grep for, and the benchmark line.

#include "model/foundation/BenchmarkTime.h"
#include "model/foundation/SystemLog.h"
#include "model/foundation/Topic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandrel {
namespace {

// topicMessage writes a dot, the topic name, a colon and a space, then each item joined by single
// spaces, so with no items the line ends at ": ".
TEST(TopicLog, FormatsTopicAndItems) {
    EXPECT_EQ(topicMessage(Topic::playback), ".playback: ");
    // The integer item 111 is written as its decimal text after the string item, with one space
    // between them.
    EXPECT_EQ(topicMessage(Topic::gtandrelSend, "Unable to send data,", 111),
              ".gtandrelSend: Unable to send data, 111");
    // An empty description still gets its separator.
    EXPECT_EQ(topicMessage(Topic::documentIO, "a", "", "b", true), ".documentIO: a  b true");
    // topicName gives the bare name, with no leading dot and no trailing colon.
    EXPECT_EQ(topicName(Topic::playerPersistance), "playerPersistance");
}

TEST(TopicLog, WritesToTheSystemLogWithThePrefixOfItsLevel) {
    std::vector<std::string> lines;
    // setLogSink returns the sink it replaces, so the test can put it back once the four lines are
    // captured.
    LogSink previous = setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    // With no level given, logTopic writes at error level, as the first expected line shows.
    logTopic(Topic::mediaContainer, "could not delete", std::string("Media-abc"));
    // errorLogger returns a callable bound to the topic, and calling it with 42 logs one error
    // line.
    errorLogger(Topic::pasteboard)(42);
    logTopic(LogLevel::warning, Topic::playback, "blur radius", 900, "held at", 400);
    // Info lines carry no prefix; only warning and error lines start with "*** " and the level.
    logTopic(LogLevel::info, Topic::playback, "Cleaned staging area");
    setLogSink(previous);
    EXPECT_EQ(lines, (std::vector<std::string>{"*** ERROR .mediaContainer: could not delete Media-abc",
                                               "*** ERROR .pasteboard: 42",
                                               "*** WARNING .playback: blur radius 900 held at 400",
                                               ".playback: Cleaned staging area"}));
}

TEST(BenchmarkTime, ReportLinePadsMilliseconds) {
    // Seconds are shown as milliseconds with three decimals: 0.0015 s gives 1.500 ms behind an
    // extra space, while 1.25 s gives 1250.000 with none, so short values are padded on the left.
    EXPECT_EQ(BenchmarkTime::reportLine(0.0015, "load", "Scene.cpp", 12),
              "benchmark:  1.500ms load Scene.cpp 12");
    EXPECT_EQ(BenchmarkTime::reportLine(1.25, "x", "f", 1), "benchmark: 1250.000ms x f 1");
}

} // namespace
} // namespace tandrel
