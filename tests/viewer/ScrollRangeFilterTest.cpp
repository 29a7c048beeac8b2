// Sideways scrolling with its clamps, the key range rule of the index
// segments, and the filter: what the grid shows and what evaluateFilter says.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "dictionary/DictionaryWriter.h"
#include "dictionary/FieldTypes.h"
#include "tests/viewer/ViewerTestSupport.h"
#include "tui/InputEvent.h"
#include "viewer/ColumnScroll.h"
#include "viewer/KeyRange.h"

namespace kvx::viewertest {
namespace {

// ---- the offset arithmetic

TEST(ColumnScrollTest, KeysAskForTheirOffsets) {
    // Each case is a key, the offset and window width it is pressed at, and the offset
    // sidewaysTarget should ask for before any clamping. Left and Right move by 2 (10 to 8 or 12),
    // and Ctrl-Left and Ctrl-Right by 40 (10 to -30 or 50). Ctrl-Home asks for 0 and Ctrl-End for
    // INT_MAX - 78. Ctrl-Right from INT_MAX - 10 stops at INT_MAX instead of overflowing.
    const struct {
        int key, offset, visible, target;
    } cases[] = {
        {key::Left, 10, 78, 8},
        {key::Right, 10, 78, 12},
        {key::CtrlLeft, 10, 78, -30},
        {key::CtrlRight, 10, 78, 50},
        {key::CtrlHome, 123, 78, 0},
        {key::CtrlEnd, 0, 78, INT_MAX - 78},
        {key::CtrlRight, INT_MAX - 10, 78, INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " from " << c.offset);
        // Starts at -1, which no case expects, so a key that answers true without setting the
        // target fails the comparison below.
        int target = -1;
        EXPECT_TRUE(sidewaysTarget(c.key, c.offset, c.visible, target));
        EXPECT_EQ(target, c.target);
    }
    int untouched = 7;
    // A key outside the sideways set answers false and must leave the target as it was.
    EXPECT_FALSE(sidewaysTarget(key::Down, 0, 78, untouched));
    EXPECT_EQ(untouched, 7);
}

TEST(ColumnScrollTest, ClampKeepsTheWindowOverTheLine) {
    // The clamp keeps the offset between 0 and line - visible, and at 0 when the line is narrower
    // than the window. Over a 300 line with 78 visible the most is 222, so 262 and INT_MAX become
    // 222 without overflow, 100 stays, and INT_MIN becomes 0. With 45 over 123 the offset is
    // exactly the most.
    const struct {
        int offset, visible, line, clamped;
    } cases[] = {
        {0, 78, 16, 0},          {-2, 78, 16, 0},
        {40, 78, 16, 0},         {INT_MAX - 78, 78, 300, 222},
        {262, 78, 300, 222},     {100, 78, 300, 100},
        {INT_MAX, 78, 300, 222}, {INT_MIN, 78, 300, 0},
        {45, 78, 123, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " over " << c.line);
        EXPECT_EQ(clampColumnOffset(c.offset, c.visible, c.line), c.clamped);
    }
}

// ---- sideways keys in the viewer

class ScrollTest : public ViewerTest {
  protected:
    // Id and Name only, Name as wide as makes the heading line lineWidth long.
    void makeFile(int lineWidth) {
        ASSERT_EQ(files.addFile("Wide", {{"Id", kTypeInteger, 4}, {"Name", kTypeString, 10}}, true,
                                {{"1", "Alpha"}, {"2", "Beta"}}),
                  0);
        FieldDef* id = files.definition().fields.findByName("Id");
        FieldDef* name = files.definition().fields.findByName("Name");
        id->displayWidth = 11;
        // The two display widths add to lineWidth - 1; the wide test checks that the viewer's line
        // width comes out as lineWidth.
        name->displayWidth = lineWidth - 12;
    }
};

TEST_F(ScrollTest, NarrowLineNeverMoves) {
    makeFile(40);
    auto viewer = makeViewer();
    // A 40-column line fits in the 78-column window, so each key, pressed in its own run, must
    // leave the offset at 0.
    for (int k :
         {key::Right, key::CtrlRight, key::CtrlEnd, key::Left, key::CtrlLeft, key::CtrlHome}) {
        SCOPED_TRACE(k);
        runKeys(*viewer, {k});
        EXPECT_EQ(viewer->getColumnOffset(), 0);
    }
    EXPECT_EQ(clientRow(kFieldHeadingRow).substr(0, 40),
              std::string(files.definition().fields.headingLine(2).c_str()));
}

TEST_F(ScrollTest, KeysMoveAndClampOnAWideLine) {
    makeFile(300);
    auto viewer = makeViewer();
    ASSERT_EQ(viewer->getLineWidth(), 300);
    // Offsets carry over from step to step. Right and Left move by 2, Ctrl-Right and Ctrl-Left by
    // 40, and Left below 0 stays at 0. Ctrl-End, then Ctrl-Right and Right from the end, all stay
    // at 222, which is 300 - 78.
    const struct {
        int key, offset;
    } steps[] = {
        {key::Right, 2},     {key::Right, 4},       {key::Left, 2},    {key::CtrlRight, 42},
        {key::CtrlLeft, 2},  {key::Left, 0},        {key::Left, 0},    {key::CtrlLeft, 0},
        {key::CtrlEnd, 222}, {key::CtrlRight, 222}, {key::Right, 222}, {key::Left, 220},
        {key::CtrlHome, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "key " << s.key);
        runKeys(*viewer, {s.key});
        EXPECT_EQ(viewer->getColumnOffset(), s.offset);
        // Headings and rows are redrawn from the offset.
        Estring heading = files.definition().fields.headingLine(2);
        // The heading slice is padded to the window width, so a slice shorter than the window
        // still compares against the full screen row.
        EXPECT_EQ(
            clientRow(kFieldHeadingRow),
            std::string(heading.mid(s.offset, kClientWidth).padRight(kClientWidth, ' ').c_str()));
        EXPECT_EQ(recordRow(0),
                  std::string(viewer->rowAt(0).text.mid(s.offset, kClientWidth).c_str()));
    }
}

TEST_F(ScrollTest, CtrlEndShowsTheEndOfTheLine) {
    makeFile(300);
    auto viewer = makeViewer();
    runKeys(*viewer, {key::CtrlEnd});
    // The last heading character ends at the window's right edge.
    EXPECT_EQ(clientRow(kFieldHeadingRow).back(), 'e');
    // At offset 222 the window starts inside the wide Name column, so its left edge is blank.
    EXPECT_EQ(clientRow(kFieldHeadingRow).substr(0, 4), std::string(4, ' '));
}

// ---- the key range rule

class KeyRangeTest : public ::testing::Test {
  protected:
    // Two Integer(4) segments at key positions 0 and 4.
    void SetUp() override {
        // Segment i sits at key position 4 * i, so the first segment covers key bytes 0 to 3 and
        // the second bytes 4 to 7.
        for (int i = 0; i < 2; ++i) {
            unsigned char record[32];
            encodeFieldRecord(record, static_cast<int16_t>(i + 1), 1, i ? "Second" : "First",
                              kTypeInteger, i * 4, 4, 0, 0);
            FieldDef* segment = new FieldDef(record);
            segment->position = static_cast<int16_t>(i * 4);
            segments.add(segment);
        }
    }
    FieldDef& segment(int i) { return *segments.peek(i); }
    // Writes both values in native byte order into the first eight key bytes, one value per
    // segment.
    static void put(unsigned char* key, int32_t first, int32_t second) {
        std::memcpy(key, &first, 4);
        std::memcpy(key + 4, &second, 4);
    }
    bool inside(int32_t first, int32_t second) {
        unsigned char key[256] = {};
        put(key, first, second);
        // Only the parts of low and high belonging to segments whose hasLowerBound or
        // hasUpperBound is set take part.
        return keyInRange(segments, key, low, high);
    }
    FieldList segments;
    unsigned char low[256] = {};
    unsigned char high[256] = {};
};

TEST_F(KeyRangeTest, LowerBoundOnFirstSegmentOnly) {
    segment(0).hasLowerBound = true;
    // Only segment 0 has a bound, so the second value never matters: 100 with -5000 and 5000 with
    // INT32_MIN are in, and 99 is out whatever follows.
    put(low, 100, 0);
    const struct {
        int32_t first, second;
        bool in;
    } cases[] = {{100, -5000, true}, {100, 7, true}, {99, 999999, false}, {5000, INT32_MIN, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "/" << c.second);
        EXPECT_EQ(inside(c.first, c.second), c.in);
    }
}

TEST_F(KeyRangeTest, DescendingSegmentRunsFromHighToLow) {
    // With segment 0's flags set, the cases expect the range to run from the low key 50 down to
    // the high key 10, both ends included. Segment 1's flags are cleared so that only segment 0
    // differs.
    segments.peek(1)->flags = 0;
    segment(0).flags = 0x40;
    segment(0).hasLowerBound = segment(0).hasUpperBound = true;
    put(low, 50, 0);
    put(high, 10, 0);
    const struct {
        int32_t first;
        bool in;
    } cases[] = {{50, true}, {30, true}, {10, true}, {51, false}, {9, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(inside(c.first, 0), c.in);
    }
}

TEST_F(KeyRangeTest, EqualBoundsOnAllSegmentsLetOnlyThatKeyIn) {
    // Bounds on both segments, with low equal to high, let exactly the key 5/6 in; a change of one
    // in either value puts the key out.
    for (int i = 0; i < 2; ++i) segment(i).hasLowerBound = segment(i).hasUpperBound = true;
    put(low, 5, 6);
    put(high, 5, 6);
    const struct {
        int32_t first, second;
        bool in;
    } cases[] = {{5, 6, true}, {5, 5, false}, {5, 7, false}, {4, 6, false}, {6, 6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "/" << c.second);
        EXPECT_EQ(inside(c.first, c.second), c.in);
    }
}

TEST_F(KeyRangeTest, SecondSegmentDecidesOnlyWhenTheFirstIsEqual) {
    // The segments compare in order. A first value strictly between 10 and 20 lets any second
    // value in (15/-100). At the low end 10 the second value must be at least 50, and at the high
    // end 20 it must be at most 5.
    for (int i = 0; i < 2; ++i) segment(i).hasLowerBound = segment(i).hasUpperBound = true;
    put(low, 10, 50);
    put(high, 20, 5);
    const struct {
        int32_t first, second;
        bool in;
    } cases[] = {{10, 50, true}, {10, 49, false}, {15, -100, true}, {20, 5, true}, {20, 6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "/" << c.second);
        EXPECT_EQ(inside(c.first, c.second), c.in);
    }
}

// ---- the range and the filter in the viewer

class RangedViewer : public FileViewer {
  public:
    using FileViewer::FileViewer;
    // Id from..to on index 0 (one Integer segment at key position 0).
    void setIdRange(int32_t from, int32_t to) {
        // Index 0 of the FilterTest file has one segment, the Id at key position 0, so the four
        // bytes of each bound are the whole key.
        FieldDef* segment = getDictionary().indexes[0].peek(0);
        segment->hasLowerBound = segment->hasUpperBound = true;
        std::memcpy(lowKey, &from, 4);
        std::memcpy(highKey, &to, 4);
        rangeActive = true;
        // The bounds and rangeActive are set first, so that repositioning finds the first record
        // inside 2 to 4.
        moveToFirstSelected();
    }
};

class FilterTest : public ViewerTest {
  protected:
    void SetUp() override {
        ViewerTest::SetUp();
        std::vector<RecordTexts> records;
        // Six records, Id 1 to 6 with Name N1 to N6, all inserted through index 0.
        for (int i = 1; i <= 6; ++i)
            records.push_back({std::to_string(i), "N" + std::to_string(i)});
        ASSERT_EQ(files.addFile("Six", {{"Id", kTypeInteger, 4}, {"Name", kTypeString, 6}}, true,
                                records),
                  0);
    }
    std::vector<int> shownIds(const FileViewer& viewer) {
        std::vector<int> ids;
        // atoi reads the leading Id of each filled row's text and stops at the first character
        // that is not a digit.
        for (int i = 0; i < viewer.getFilled(); ++i)
            ids.push_back(std::atoi(viewer.rowAt(i).text.c_str()));
        return ids;
    }
};

TEST_F(FilterTest, KeyRangeLimitsTheRows) {
    RangedViewer viewer(files.file(), files.definition(), 80, 23);
    viewer.setIdRange(2, 4);
    // End and Home move through the range both ways; the page ends showing only Ids 2, 3 and 4.
    runKeys(viewer, {key::End, key::Home});
    EXPECT_EQ(shownIds(viewer), (std::vector<int>{2, 3, 4}));
}

TEST_F(FilterTest, FilterFailingOnSomeRecordsHidesOnlyThose) {
    auto viewer = makeViewer();
    // Division by zero on record 3; false on 5; true elsewhere.
    viewer->setFilterText("12 / (Id - 3) != 6");
    typeKeys(console, {18});  // Ctrl-R refills under the new filter
    // An empty key list still queues Escape, so this run does the refill and then leaves.
    runKeys(*viewer, {});
    // Id 1 gives 12 / -2 = -6 and Id 6 gives 12 / 3 = 4, both different from 6, while Id 5 gives
    // exactly 6.
    EXPECT_EQ(shownIds(*viewer), (std::vector<int>{1, 2, 4, 6}));
    // No message was shown while the records were read.
    EXPECT_FALSE(console.findText("Division"));
}

TEST_F(FilterTest, EvaluateFilterReportsWhy) {
    auto viewer = makeViewer();
    runKeys(*viewer, {key::Down, key::Down});  // record 3 under the cursor and in the buffer
    const struct {
        const char* filter;
        bool passes;
        const char* error;
    } cases[] = {
        {"Id = 3", true, ""},
        {"Id = 4", false, ""},
        {"Id + 1", false, "Result must be a logical value"},
        {"12 / (Id - 3) = 1", false, "Division by zero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        viewer->setFilterText(c.filter);
        // The error is filled with text first, so the cases also show that evaluateFilter clears
        // the message when it has none to give.
        Estring error = "left over";
        EXPECT_EQ(viewer->evaluateFilter(error), c.passes);
        EXPECT_EQ(std::string(error.c_str()), c.error);
    }
    // A filter that parses nowhere hides everything and says something.
    viewer->setFilterText("Id = = 3");
    Estring error;
    EXPECT_FALSE(viewer->evaluateFilter(error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(FilterTest, FilterMatchingNothingLeavesAnEmptyPage) {
    auto viewer = makeViewer();
    viewer->setFilterText("Id > 100");
    typeKeys(console, {18});
    // The empty page offers one key and the loop answers 0.
    EXPECT_EQ(viewer->run(record.data()), 0);
    // After the refill nothing is filled, and the first record row is blank across the whole
    // window.
    EXPECT_EQ(viewer->getFilled(), 0);
    EXPECT_EQ(recordRow(0), std::string(kClientWidth, ' '));
}

TEST_F(FilterTest, ChangedFilterTextIsUsedAtOnce) {
    auto viewer = makeViewer();
    viewer->setFilterText("Id < 3");
    typeKeys(console, {18});
    runKeys(*viewer, {});
    EXPECT_EQ(shownIds(*viewer), (std::vector<int>{1, 2}));
    // Same length, other text: the kept expression must not be reused.
    viewer->setFilterText("Id > 3");
    typeKeys(console, {18});
    runKeys(*viewer, {});
    EXPECT_EQ(shownIds(*viewer), (std::vector<int>{4, 5, 6}));
}

}  // namespace
}  // namespace kvx::viewertest
