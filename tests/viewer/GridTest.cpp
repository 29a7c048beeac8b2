// The grid's rows and headings on the in-memory console: every field type,
// dates in the country order, hidden, left-aligned, calculated and
// dotted-name columns, the heading and status colours, and physical order
// for a file without indexes.
#include <gtest/gtest.h>

#include <string>

#include "dictionary/DateTime.h"
#include "dictionary/FieldTypes.h"
#include "tests/viewer/ViewerTestSupport.h"
#include "tui/InputEvent.h"

namespace kvx::viewertest {
namespace {

class GridTest : public ViewerTest {
  protected:
    // Resetting the override keeps one test's date order from leaking into the next.
    void TearDown() override { overrideCountryDateOrder(nullptr); }

    // The second record holds the negative, empty, zero and midnight values, so both signs and
    // blank text get checked.
    void makeTypesFile() {
        ASSERT_EQ(files.addFile("Types", typesFields(), true,
                                {{"1", "Alpha", "12.34", "1234.5678", "3.25", "07.03.1995",
                                  "13:05:07", "lab", "zs", "Y", "65535"},
                                 {"2", "Beta", "-0.5", "-2.01", "-1.5", "31.12.2024", "0:00:01", "",
                                  "", "N", "0"}}),
                  0);
    }
    // The cells of each shown column of a grid line, in field order; a row
    // ends in a blank, a heading line does not.
    std::vector<std::pair<std::string, std::string>> cells(const Estring& line, bool row = true) {
        // The cells are cut from left to right, each taking its column's width plus one separating
        // blank. With Id 11 wide, Id takes 0 to 10, the blank sits at 11 and Name starts at 12. A
        // negative displayWidth marks a left-aligned column, so its size is taken as the absolute
        // value.
        std::vector<std::pair<std::string, std::string>> out;
        int at = 0;
        FieldList& fields = files.definition().fields;
        for (int i = 0; i < fields.count(); ++i) {
            const FieldDef* field = fields.peek(i);
            if (!field->shown) continue;
            int width = field->displayWidth < 0 ? -field->displayWidth : field->displayWidth;
            out.emplace_back(field->name.c_str(), std::string(line.mid(at, width).c_str()));
            // A heading line has no blank after its last column, so that blank is checked only
            // while it still falls inside the line.
            if (row || at + width < line.length()) {
                EXPECT_EQ(line.mid(at + width, 1), " ") << "no blank after " << field->name.c_str();
            }
            at += width + 1;
        }
        return out;
    }
};

TEST_F(GridTest, EveryFieldTypeShowsItsDisplayTextInItsColumn) {
    overrideCountryDateOrder("dmy.");
    makeTypesFile();
    auto viewer = makeViewer();
    runKeys(*viewer, {});
    ASSERT_EQ(viewer->getFilled(), 2);
    const struct {
        const char* field;
        const char* first;
        const char* second;
    } expected[] = {
        {"Id", "          1", "          2"},
        {"Name", "Alpha     ", "Beta      "},
        {"Amount", "      12.34 ", "       0.50-"},
        {"Price", "            1234.5678", "              -2.0100"},
        {"Ratio", "               3.25 ", "               1.50-"},
        {"Born", "07.03.1995", "31.12.2024"},
        {"At", " 1:05:07p", "12:00:01a"},
        {"Label", "lab    ", "       "},
        {"Code", "zs   ", "     "},
        {"Ok", " Y", " N"},
        {"Count", " 65535", "     0"},
    };
    auto first = cells(viewer->rowAt(0).text);
    auto second = cells(viewer->rowAt(1).text);
    ASSERT_EQ(first.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].field);
        EXPECT_EQ(first[i].first, expected[i].field);
        EXPECT_EQ(first[i].second, expected[i].first);
        EXPECT_EQ(second[i].second, expected[i].second);
    }
    // The field-name heading has the same columns; the join-name line is
    // blank for the file's own fields.
    auto headings = cells(files.definition().fields.headingLine(2), false);
    for (auto& [name, text] : headings) {
        EXPECT_EQ(std::string(Estring(text.c_str()).trim().c_str()), name);
    }
    // Each row is one character longer than the heading because of its trailing blank.
    EXPECT_EQ(viewer->getLineWidth(), files.definition().fields.headingLine(2).length());
    EXPECT_EQ(viewer->rowAt(0).text.length(), viewer->getLineWidth() + 1);
    EXPECT_EQ(clientRow(kJoinHeadingRow), std::string(kClientWidth, ' '));
    // Only the first kClientWidth characters reach the window, since the line can be wider than
    // the window.
    EXPECT_EQ(clientRow(kFieldHeadingRow),
              std::string(files.definition().fields.headingLine(2).left(kClientWidth).c_str()));
    EXPECT_EQ(recordRow(0), std::string(viewer->rowAt(0).text.left(kClientWidth).c_str()));
}

TEST_F(GridTest, DatesFollowTheCountryOrder) {
    const struct {
        const char* order;
        const char* born;
    } cases[] = {{"mdy/", "03/07/1995"}, {"dmy.", "07.03.1995"}, {"ymd-", "1995-03-07"}};
    // The file is built under day-month order, so "07.03.1995" is read as 7 March 1995. Each case
    // then shows that same date: mdy/ gives 03/07/1995.
    overrideCountryDateOrder("dmy.");
    makeTypesFile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        overrideCountryDateOrder(c.order);
        auto viewer = makeViewer();
        runKeys(*viewer, {});
        auto row = cells(viewer->rowAt(0).text);
        // Born is the sixth shown field, so it sits at index 5.
        EXPECT_EQ(row[5].second, c.born);
    }
}

TEST_F(GridTest, HiddenAndLeftAlignedColumnsShapeRowsAndHeadings) {
    makeTypesFile();
    FieldList& fields = files.definition().fields;
    for (int i = 0; i < fields.count(); ++i) fields.peek(i)->shown = false;
    FieldDef* id = fields.findByName("Id");
    FieldDef* name = fields.findByName("Name");
    id->shown = name->shown = true;
    id->displayWidth = 10;
    name->displayWidth = -5;
    auto viewer = makeViewer();
    runKeys(*viewer, {});
    // Id is right-aligned in 10 and Name left-aligned in 5, so the line is 10 + 1 + 5 = 16 wide
    // and each row is 17 with its trailing blank.
    EXPECT_EQ(std::string(viewer->rowAt(0).text.c_str()), "         1 Alpha ");
    EXPECT_EQ(std::string(viewer->rowAt(1).text.c_str()), "         2 Beta  ");
    EXPECT_EQ(std::string(fields.headingLine(2).c_str()), "        Id Name ");
    EXPECT_EQ(viewer->getLineWidth(), 16);
    EXPECT_EQ(clientRow(kFieldHeadingRow).substr(0, 17), "        Id Name  ");

    // Hiding the first column moves the next heading and data to column 0.
    id->shown = false;
    auto narrower = makeViewer();
    runKeys(*narrower, {});
    EXPECT_EQ(std::string(narrower->rowAt(0).text.c_str()), "Alpha ");
    EXPECT_EQ(clientRow(kFieldHeadingRow).substr(0, 6), "Name  ");
    EXPECT_EQ(recordRow(0).substr(0, 6), "Alpha ");
}

TEST_F(GridTest, CalculatedAndDottedNamesFillBothHeadingLines) {
    makeTypesFile();
    FieldList& fields = files.definition().fields;
    for (int i = 0; i < fields.count(); ++i) fields.peek(i)->shown = fields.peek(i)->name == "Id";
    // The dotted name splits: "Calc" goes on the join heading and "Twice" on the field heading.
    fields.add(new FieldDef("Calc.Twice", "Id * 2", 6, 0));
    fields.add(new FieldDef("Broken", "10 / (Id - 2)", 12, 0));
    auto viewer = makeViewer();
    runKeys(*viewer, {});
    auto row1 = cells(viewer->rowAt(0).text);
    auto row2 = cells(viewer->rowAt(1).text);
    ASSERT_EQ(row1.size(), 3u);
    // A calculated column is at least as wide as its name.
    EXPECT_EQ(row1[1].second, "         2");
    EXPECT_EQ(row2[1].second, "         4");
    // For Id 1 the formula gives 10 / (1 - 2) = -10. For Id 2 it divides by zero, and the cell
    // shows the error text instead.
    EXPECT_EQ(row1[2].second, "         -10");
    EXPECT_EQ(row2[2].second, " ** Error **");
    // Id fills columns 0 to 10 and the Calc column starts at 12. "Calc", right-aligned in its 10
    // characters, therefore ends at column 21.
    EXPECT_EQ(clientRow(kJoinHeadingRow).substr(0, 36), "                  Calc              ");
    EXPECT_EQ(clientRow(kFieldHeadingRow).substr(0, 36), "         Id      Twice       Broken ");
}

TEST_F(GridTest, FrameCarriesTitleStatusTextAndColours) {
    makeTypesFile();
    auto viewer = makeViewer();
    runKeys(*viewer, {});
    EXPECT_NE(console.rowText(2).find(" Types "), std::string::npos);
    std::string status = FileViewer::kStatusText;
    // The status text starts at column 1 of the bottom frame row. Its colour is checked at both
    // its first and its last character.
    EXPECT_EQ(console.text(1, kBottomFrameRow, static_cast<int>(status.size())), status);
    EXPECT_EQ(console.attrAt(1, kBottomFrameRow), 0x2E);
    EXPECT_EQ(console.attrAt(1 + static_cast<int>(status.size()) - 1, kBottomFrameRow), 0x2E);
    EXPECT_EQ(console.attrAt(1, kJoinHeadingRow), 0x2F);
    EXPECT_EQ(console.attrAt(40, kFieldHeadingRow), 0x2F);
}

TEST_F(GridTest, FileWithoutIndexesOpensInPhysicalOrder) {
    std::vector<RecordTexts> records;
    for (const char* n : {"30", "10", "20"}) records.push_back({n, "x"});
    ASSERT_EQ(
        files.addFile("Plain", {{"Num", kTypeInteger, 4}, {"Tag", kTypeString, 4}}, false, records),
        0);
    auto viewer = makeViewer();
    EXPECT_EQ(viewer->getIndexNumber(), -1);
    runKeys(*viewer, {key::Down, key::Down});
    ASSERT_EQ(viewer->getFilled(), 3);
    // Without an index the rows keep insertion order, 30, 10, 20, and the two Downs leave the
    // cursor on row 2.
    EXPECT_EQ(recordRow(0).substr(0, 12), "         30 ");
    EXPECT_EQ(recordRow(1).substr(0, 12), "         10 ");
    EXPECT_EQ(recordRow(2).substr(0, 12), "         20 ");
    EXPECT_EQ(viewer->getCursorRow(), 2);
}

TEST_F(GridTest, IndexedFileOpensInIndexZeroOrder) {
    std::vector<RecordTexts> records;
    for (const char* n : {"30", "10", "20"}) records.push_back({n, "x"});
    ASSERT_EQ(
        files.addFile("Keyed", {{"Num", kTypeInteger, 4}, {"Tag", kTypeString, 4}}, true, records),
        0);
    auto viewer = makeViewer();
    EXPECT_EQ(viewer->getIndexNumber(), 0);
    runKeys(*viewer, {});
    // Index 0 sorts the rows as 10, 20, 30, not in the order they were inserted.
    EXPECT_EQ(recordRow(0).substr(0, 12), "         10 ");
    EXPECT_EQ(recordRow(2).substr(0, 12), "         30 ");
}

}  // namespace
}  // namespace kvx::viewertest
