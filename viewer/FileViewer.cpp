// The record grid: construction with its headings and status text, the row
// format, the filter, the key range, and the command dispatcher with its
// steps before and after every command.
#include "viewer/FileViewer.h"

#include <cstring>

#include "app/HelpScreen.h"
#include "btrieve/BtrieveFile.h"
#include "btrieve/StatusText.h"
#include "dictionary/DictionaryDef.h"
#include "dictionary/FieldValues.h"
#include "expr/CalculatedFields.h"
#include "expr/Expression.h"
#include "expr/Variant.h"
#include "tui/InputEvent.h"
#include "tui/MessageBox.h"
#include "viewer/ColumnScroll.h"
#include "viewer/KeyRange.h"

namespace kvx {

namespace {

constexpr int kHeadingAttr = 0x2F;
constexpr int kStatusAttr = 0x2E;
constexpr int kJoinHeadingRow = 0;
constexpr int kFieldHeadingRow = 1;
// The first heading line is at client row -3, the second at -2, and the empty row at -1.
constexpr int kHeadingLines = 3;  // join names, field names, one empty row
// This is stored in currentStatus for an empty page, so every command that tests currentStatus !=
// 0 refuses to act on a row.
constexpr int kEndOfFile = 9;
constexpr int kAltX = 1045;
constexpr int kCtrlR = 18;
constexpr const char* kNotLogicalMessage = "Result must be a logical value";

// Index 0 when the definition has any index. Otherwise -1, which inKeyRange reads as no key range
// at all.
int startingIndex(const DictionaryDef& dictionary) {
    return dictionary.highestIndex >= 0 ? 0 : -1;
}

// Compares length first and then the raw bytes. This decides whether the cached filter expression
// still matches filterText.
bool sameText(const Estring& a, const Estring& b) {
    return a.length() == b.length() &&
           std::memcmp(a.c_str(), b.c_str(), static_cast<std::size_t>(a.length())) == 0;
}

}  // namespace

// lineWidth is measured after installCalculatedFields. The heading line given to the base was
// built before that call.
FileViewer::FileViewer(BtrieveFile& viewed, DictionaryDef& definition, int width, int height)
    : BrowseWindow(viewed, 0, 2, width, height, definition.fields.headingLine(2).c_str(),
                   definition.name.c_str(), startingIndex(definition)),
      dictionary(&definition) {
    // Calculated columns take their values from the expression engine.
    installCalculatedFields();
    lineWidth = dictionary->fields.headingLine(2).length();
    drawHeadings();
    drawStatusText();
}

FileViewer::~FileViewer() = default;

// Subtracting originY turns the window's bottom row into a client-relative row. The text is cut to
// the client width.
void FileViewer::drawStatusText() {
    // The bottom frame line, from the first client column.
    int frameRow = getBottom() - originY;
    writeText(0, frameRow, Estring(kStatusText).left(visibleWidth), kStatusAttr);
}

// Each heading is cut at columnOffset and padded to the full width. This keeps it in step with the
// rows and overwrites text left from an earlier offset.
void FileViewer::drawHeadings() {
    // Headings live above the first record row, which the base moved the
    // client origin to.
    int headingTop = -kHeadingLines;
    const FieldList& fields = dictionary->fields;
    writeText(0, headingTop + kJoinHeadingRow,
              fields.headingLine(1).mid(columnOffset, visibleWidth).padRight(visibleWidth, ' '),
              kHeadingAttr);
    writeText(0, headingTop + kFieldHeadingRow,
              fields.headingLine(2).mid(columnOffset, visibleWidth).padRight(visibleWidth, ' '),
              kHeadingAttr);
}

// Hidden fields and empty slots in the field list are skipped. Every shown field adds its text
// plus one separating space.
void FileViewer::formatRecord(Estring& text) {
    text = "";
    const FieldList& fields = dictionary->fields;
    for (int i = 0; i < fields.count(); ++i) {
        const FieldDef* field = fields.peek(i);
        if (!field || !field->shown) continue;
        text += fieldToText(*field, recordBuffer, true);
        text += ' ';
    }
}

// An empty filter returns before any expression is built or evaluated.
bool FileViewer::passesFilter() {
    if (filterText.isEmpty()) return true;
    return runFilter() == FilterVerdict::Passes;
}

// The expression is rebuilt only when filterText differs from the text it was made from. Otherwise
// the cached one is evaluated again.
FileViewer::FilterVerdict FileViewer::runFilter() {
    if (!filter_ || !sameText(filterMadeFrom_, filterText)) {
        filter_ = std::make_unique<Expression>(filterText, dictionary);
        filterMadeFrom_ = filterText;
    }
    if (!filter_->evaluate(recordBuffer, filterResult_)) return FilterVerdict::EvaluationFailed;
    if (filterResult_.kind != VariantKind::Logical) return FilterVerdict::NotLogical;
    return filterResult_.logical != 0 ? FilterVerdict::Passes : FilterVerdict::Fails;
}

// Every verdict returns inside the switch; the final return only satisfies the compiler.
bool FileViewer::evaluateFilter(Estring& error) {
    error = "";
    switch (runFilter()) {
        case FilterVerdict::Passes:
            return true;
        case FilterVerdict::Fails:
            return false;
        case FilterVerdict::EvaluationFailed:
            error = filter_->errorMessage();
            // An empty message would read as success.
            if (error.isEmpty()) error = "Error";
            return false;
        case FilterVerdict::NotLogical:
            error = kNotLogicalMessage;
            return false;
    }
    return false;
}

// An index number outside 0 to kMaxIndexes-1, such as -1 for physical order, puts every key in
// range.
bool FileViewer::inKeyRange(const char* key) {
    if (indexNumber < 0 || indexNumber >= DictionaryDef::kMaxIndexes) return true;
    return keyInRange(dictionary->indexes[indexNumber], key, lowKey, highKey);
}

// prepareRead runs before the record is fetched by the position stored for the cursor row.
void FileViewer::rereadCursorRow() {
    // An empty page has no cursor row: the positions left in its rows belong
    // to records no longer shown, which no command may act on.
    if (filled == 0) {
        currentStatus = kEndOfFile;
        return;
    }
    prepareRead();
    currentStatus = file->getDirect(rows[static_cast<std::size_t>(cursorRow)].position, keyBuffer,
                                    recordBuffer, indexNumber);
}

// Answers false only when there is no current record. A cancelled or failed delete still answers
// true, so the page is refilled anyway.
bool FileViewer::deleteCurrentRecord() {
    if (currentStatus != 0) return false;
    if (messageBox("Are you sure you want to delete this record?", "", MB_OK_CANCEL) == 'y') {
        int status = file->deleteRecord(0);
        if (status != 0) messageBox("Unable to delete record", statusText(status), MB_OK);
    }
    return true;
}

void FileViewer::moveToFirstSelected() {
    if (firstRecord(keyBuffer, recordBuffer, indexNumber) == 0)
        rows[0].position = file->getPosition();
    refreshPage();
}

// The offset is remembered before the command runs, so afterCommand can tell whether the headings
// and rows need redrawing.
bool FileViewer::handleKey(int key) {
    const int rememberedOffset = columnOffset;
    // The cursor row is read before every command, so Enter and Delete act on the record under the
    // cursor.
    rereadCursorRow();
    bool refill = false;
    int target = 0;
    switch (key) {
        case key::Escape:
        case kAltX:
            return true;
        case key::Enter:
            // The record editor opens here once it is part of the program.
            if (currentStatus != 0)
                messageBox("Error getting record", statusText(currentStatus), MB_OK);
            break;
        case key::F8:
        case key::Delete:
            refill = deleteCurrentRecord();
            break;
        case key::F1:
            showHelp(HELP_VIEWER_KEYS);
            break;
        case kCtrlR:
            refill = true;
            break;
        default:
            // Keys that are not sideways keys return false here, and afterCommand does not run for
            // them.
            if (!sidewaysTarget(key, columnOffset, visibleWidth, target)) return false;
            columnOffset = target;
            break;
    }
    afterCommand(rememberedOffset, refill);
    return false;
}

// lineWidth is measured again because the field list can change while the viewer lives. The offset
// is clamped against the new width, and the grid is redrawn only if it moved.
void FileViewer::afterCommand(int rememberedOffset, bool refill) {
    lineWidth = dictionary->fields.headingLine(2).length();
    columnOffset = clampColumnOffset(columnOffset, visibleWidth, lineWidth);
    if (columnOffset != rememberedOffset) {
        drawHeadings();
        drawRows();
    }
    if (refill) refreshPage();
}

}  // namespace kvx
