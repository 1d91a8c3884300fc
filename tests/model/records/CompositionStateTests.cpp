// Slide and composition records: order lists replaced as wholes, child records merged by
// identifier and never lost, cleaning that drops only what no list names, and received lists
// that name an item twice failing the record with an error (never aborting).
#include "model/foundation/coding/Coding.h"
#include "model/records/CompositionState.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// Sets only the name and leaves the other fields unset, so each merge can be checked field by
// field.
LayerState namedLayer(const std::string& name) {
    LayerState layer;
    layer.name = name;
    return layer;
}

SlideState namedSlide(const std::string& name) {
    SlideState slide;
    slide.name = name;
    return slide;
}

// coalesce replaces the whole selection, dropping P1 and P2, but merges layers by identifier: L1
// keeps name "one" and takes alpha 0.5, and L3 is added.
TEST(SlideState, SelectionIsReplacedWholeAndLayersMerge) {
    SlideState record;
    record.baseSelection.emplace();
    record.baseSelection->values["P1"] = "L1";
    record.baseSelection->values["P2"] = "L2";
    record.base = IdentifierMap<LayerState>{{"L1", namedLayer("one")}};

    SlideState change;
    change.baseSelection.emplace();
    // A nullopt key is a valid selection key.
    change.baseSelection->values[std::nullopt] = "L3";
    LayerState faded;
    faded.alpha = 0.5;
    change.base = IdentifierMap<LayerState>{{"L1", faded}, {"L3", namedLayer("three")}};
    record.coalesce(change);

    EXPECT_EQ(record.baseSelection, change.baseSelection);
    EXPECT_EQ(record.base->at("L1").name, "one");
    EXPECT_EQ(record.base->at("L1").alpha, 0.5);
    EXPECT_EQ(record.base->at("L3").name, "three");
}

// clean drops base layers that bases does not list and turns an unset bases into an empty list,
// but it keeps a selection that names a layer that is gone.
TEST(SlideState, Cleaning) {
    SlideState slide;
    slide.base = IdentifierMap<LayerState>{{"L1", namedLayer("one")}};
    slide.baseSelection.emplace();
    slide.baseSelection->values["P"] = "gone";
    auto cleaned = slide;
    cleaned.clean();
    // The selection encodes as a flat array of key and value: here "P" then "gone".
    EXPECT_EQ(encodeJSON(cleaned), R"({"bases":[],"base":{},"baseSelection":["P","gone"]})");

    // Once bases lists L1, cleaning keeps L1 and drops the unlisted L2.
    slide.bases = OrderedSet<std::string>{"L1"};
    slide.base->emplace("L2", namedLayer("two"));
    slide.clean();
    EXPECT_EQ(slide.base->size(), 1u);
    EXPECT_TRUE(slide.base->contains("L1"));
}

// The empty record encodes as {} and decodes back equal, and each bad text holds a value of the
// wrong type or shape.
TEST(SlideState, Coding) {
    EXPECT_EQ(encodeJSON(SlideState::empty()), "{}");
    EXPECT_EQ(decodeJSON<SlideState>("{}"), SlideState::empty());
    const char* bad[] = {R"({"base":{"a":{"alpha":"x"}}})", R"({"baseSelection":[null]})", R"({"name":1})"};
    for (const char* text : bad)
        EXPECT_THROW(decodeJSON<SlideState>(text), CodingError) << text;
}

// Cleaning the empty record writes out only the two lists, both empty.
TEST(CompositionState, CleaningTheEmptyRecord) {
    auto state = CompositionState::empty();
    EXPECT_EQ(encodeJSON(state), "{}");
    state.clean();
    EXPECT_EQ(encodeJSON(state), R"({"overlays":[],"items":[]})");
}

// coalesce replaces items whole; the records of A and C stay until clean drops them, since no list
// names them, while O stays because overlays names it.
TEST(CompositionState, OrderChangeKeepsRecordsUntilCleaned) {
    CompositionState record;
    record.items = OrderedSet<ItemID>{{.slide = "A"}, {.cue = "C"}, {.slide = "B"}};
    record.slide = IdentifierMap<SlideState>{{"A", namedSlide("a")}, {"B", namedSlide("b")}};
    record.cueMark = IdentifierMap<CueMarkState>{{"C", CueMarkState{"cue"}}};
    record.overlays = OrderedSet<std::string>{"O"};
    record.overlay = IdentifierMap<LayerState>{{"O", namedLayer("o")}};

    CompositionState reorder;
    reorder.items = OrderedSet<ItemID>{{.slide = "B"}};
    record.coalesce(reorder);
    EXPECT_EQ(record.items, reorder.items);
    EXPECT_EQ(record.slide->size(), 2u);
    EXPECT_EQ(record.cueMark->size(), 1u);

    record.clean();
    EXPECT_EQ(record.slide->size(), 1u);
    EXPECT_TRUE(record.slide->contains("B"));
    EXPECT_TRUE(record.cueMark->empty());
    EXPECT_EQ(record.overlay->size(), 1u);
}

// Merging by identifier: A keeps the name "a", since the change gave none, and takes its bases; B
// is added, whatever the order in the change's map.
TEST(CompositionState, AddingASlideMergesByIdentifier) {
    CompositionState record;
    record.items = OrderedSet<ItemID>{{.slide = "A"}};
    record.slide = IdentifierMap<SlideState>{{"A", namedSlide("a")}};
    CompositionState add;
    add.items = OrderedSet<ItemID>{{.slide = "A"}, {.slide = "B"}};
    SlideState renamed;
    renamed.bases = OrderedSet<std::string>{"L"};
    add.slide = IdentifierMap<SlideState>{{"B", namedSlide("b")}, {"A", renamed}};
    record.coalesce(add);
    EXPECT_EQ(record.slide->at("A").name, "a");
    EXPECT_EQ(record.slide->at("A").bases, renamed.bases);
    EXPECT_EQ(record.slide->at("B").name, "b");
}

// coalesceEntry adds an entry when the identifier is absent and merges into it when present, so
// two writes to O leave one entry.
TEST(CompositionState, ChildWritersMergeIntoTheirEntry) {
    CompositionState pending;
    CueMarkState renamed{"Act 3"};
    coalesceEntry(pending.cueMark, "C", renamed);
    EXPECT_EQ(pending.cueMark->at("C"), renamed);
    LayerState jump;
    jump.seek = 2;
    coalesceEntry(pending.overlay, "O", namedLayer("o"));
    coalesceEntry(pending.overlay, "O", jump);
    // After the merge with jump, the entry still compares equal to the layer named o.
    EXPECT_EQ(pending.overlay->at("O"), namedLayer("o"));
    EXPECT_EQ(pending.overlay->size(), 1u);
}

// An item naming both texts or neither round-trips unchanged, yet cleaning drops both S and S2
// while keeping both items.
TEST(CompositionState, ItemsWithBothOrNeitherText) {
    CompositionState record;
    record.items = OrderedSet<ItemID>{{.slide = "S", .cue = "S2"}, {}};
    record.slide = IdentifierMap<SlideState>{{"S", namedSlide("s")}};
    record.cueMark = IdentifierMap<CueMarkState>{{"S2", CueMarkState{"c"}}};
    auto back = decodeJSON<CompositionState>(encodeJSON(record));
    EXPECT_EQ(back, record);
    back.clean();
    EXPECT_TRUE(back.slide->empty());
    EXPECT_TRUE(back.cueMark->empty());
    EXPECT_EQ(back.items->size(), 2u);
}

TEST(CompositionState, ListsThatNameOneTextForTwoItemsFail) {
    const char* cases[] = {
        R"({"items":[{"slide":"A"},{"cue":"A"}]})",             // a slide and a cue mark share a text
        R"({"items":[{"slide":"A","cue":"x"},{"slide":"A"}]})", // one slide listed twice
        R"({"items":[{"slide":1}]})",                           // failing item
        R"({"slide":{"A":{"bases":"L"}}})",                     // failing nested record
    };
    // ADD_FAILURE is reached only when decoding did not throw; each failure must be a CodingError
    // with a non-empty message.
    for (const char* text : cases) {
        try {
            decodeJSON<CompositionState>(text);
            ADD_FAILURE() << text;
        } catch (const CodingError& error) {
            EXPECT_FALSE(std::string(error.what()).empty());
        }
    }
    // Cue marks and slides with distinct texts are fine, and so is an item or overlay listed twice
    // alike: the same set.
    EXPECT_NO_THROW(decodeJSON<CompositionState>(R"({"items":[{"slide":"A","cue":"x"},{"cue":"x"}]})"));
    // Identical items and overlays collapse into one element of their ordered set instead of
    // failing.
    auto repeated =
        decodeJSON<CompositionState>(R"({"items":[{"slide":"A"},{"slide":"A"}],"overlays":["O","O"]})");
    EXPECT_EQ(repeated.items->size(), 1u);
    EXPECT_EQ(repeated.overlays->size(), 1u);
}

} // namespace
} // namespace tandrel
