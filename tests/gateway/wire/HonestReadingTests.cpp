// What peers send is read straight from the parser's events: building the text's tree instead
// decodes it too, alike but slower, so a reading that fell back to it would go unnoticed
// elsewhere.
#include "GatewaySamples.h"
#include "model/foundation/coding/EventDecoding.h"

#include <gtest/gtest.h>

#include <string>

namespace tandrel {
namespace {

template <class T> void expectReadFromEvents(const T& record) {
    const std::string text = jsonText(Coding<T>::encode(record));
    T read;
    ASSERT_NO_THROW(read = readJSONRecords<T>(text)) << text.substr(0, 200);
    EXPECT_EQ(jsonText(Coding<T>::encode(read)), text);
}

TEST(HonestReading, EveryMessageAPeerSendsIsReadFromItsEventsAlone) {
    expectReadFromEvents(GNodeInfo{.name = "Studio", .guid = "N1", .appSKU = "QLP-PLAY", .http = 44188});
    expectReadFromEvents(GSubInfo{.mediaTime = 12.5, .mediaBase = "http:///media/"});
    expectReadFromEvents(GScanInfo{"http://controller:48184/"});
    expectReadFromEvents(samples::stateUpdate(3));
    expectReadFromEvents(samples::setState(3));
    expectReadFromEvents(samples::everyFieldShow(2, 3));
}

} // namespace
} // namespace tandrel
